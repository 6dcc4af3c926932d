/*
 * Holds the loaded wallpapers as structs and mirrors them into a keyed row model for QML.
 * setItems, append and replace all end in publish, which rebuilds every row and then emits
 * changed, so the model, count and any viewer connected to changed stay in step.
 */
#include "pages/wallpaper/wallpaper_list.h"

#include "services/wallpaper/wallpaper_service.h"

#include <QSet>

WallpaperList::WallpaperList(QObject *parent)
    : QObject(parent),
      m_rows({"key", "wallpaperId", "title", "thumbnail", "picture", "pictureWidth", "pictureHeight", "views", "likes"},
             QStringLiteral("key"), this)
{
}

std::optional<WallpaperContent> WallpaperList::at(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return m_items.at(index);
}

int WallpaperList::indexOfId(qint64 id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id)
            return i;
    return -1;
}

void WallpaperList::setItems(QList<WallpaperContent> items)
{
    // Clearing and then appending means repeated ids inside the new batch are dropped as well, the
    // first one kept.
    m_items.clear();
    append(items);
}

void WallpaperList::append(const QList<WallpaperContent> &more)
{
    // Example: items [1, 2] and more [2, 3, 3] give [1, 2, 3]; ids added in this call join the
    // set, so repeats within more are caught too.
    QSet<qint64> ids;
    for (const WallpaperContent &w : std::as_const(m_items))
        ids.insert(w.id);
    for (const WallpaperContent &w : more) {
        if (ids.contains(w.id))
            continue;
        ids.insert(w.id);
        m_items << w;
    }
    // Rows are rebuilt and changed is emitted even when every wallpaper was a duplicate.
    publish();
}

void WallpaperList::replace(const WallpaperContent &wallpaper)
{
    const int index = indexOfId(wallpaper.id);
    // An id not in the list changes nothing and emits nothing.
    if (index < 0)
        return;
    m_items[index] = wallpaper;
    publish();
}

void WallpaperList::publish()
{
    QList<QVariantMap> rows;
    rows.reserve(m_items.size());
    for (const WallpaperContent &w : std::as_const(m_items)) {
        // Ids and counts go in as double so QML reads them as plain numbers; key is the id as
        // text, the role the model was told to key on.
        rows << QVariantMap{
            {QStringLiteral("key"), QString::number(w.id)},
            {QStringLiteral("wallpaperId"), double(w.id)},
            {QStringLiteral("title"), w.title},
            {QStringLiteral("thumbnail"), WallpaperService::resolveAddress(w.thumbnail.value_or(QString()))},
            {QStringLiteral("picture"), WallpaperService::resolveAddress(w.filePath)},
            {QStringLiteral("pictureWidth"), w.width},
            {QStringLiteral("pictureHeight"), w.height},
            {QStringLiteral("views"), double(w.views.value_or(0))},
            {QStringLiteral("likes"), double(w.likes.value_or(0))},
        };
    }
    m_rows.setList(std::move(rows));
    Q_EMIT changed();
}
