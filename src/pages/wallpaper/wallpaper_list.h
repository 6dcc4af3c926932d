#pragma once

#include "models/media/wallpaper_models.h"
#include "utils/keyed_list_model.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The wallpapers the grid has loaded. The grid owns it; the viewer it opens works on
// this same object, so a like counted in the viewer shows in the grid on return.
class WallpaperList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the wallpaper page")
    // Rows: key (the id as text), wallpaperId, title, thumbnail, picture (full addresses),
    // pictureWidth, pictureHeight, views, likes (0 when unknown).
    Q_PROPERTY(KeyedListModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    explicit WallpaperList(QObject *parent = nullptr);

    KeyedListModel *model() { return &m_rows; }
    int count() const { return int(m_items.size()); }
    const QList<WallpaperContent> &items() const { return m_items; }
    std::optional<WallpaperContent> at(int index) const;
    // -1 when the id is not in the list.
    int indexOfId(qint64 id) const;

    void setItems(QList<WallpaperContent> items);
    // A wallpaper already in the list (the catalogue shifted between pages) is not added twice.
    void append(const QList<WallpaperContent> &more);
    // Puts the new version of a wallpaper in place of the one with its id.
    void replace(const WallpaperContent &wallpaper);

Q_SIGNALS:
    void changed();

private:
    void publish();

    QList<WallpaperContent> m_items;
    KeyedListModel m_rows;
};
