/*
 * Reads a WallpaperContent from catalogue JSON and writes it back, and writes one page of
 * wallpapers. It uses the CatalogueFields readers, which raise FormatError on a wrong type. The
 * wallpaper reader works like the video one, except that width and height are plain ints that fall
 * back to 0. WallpaperPageResult is only written here: its toJson nests each wallpaper's own
 * toJson under "list".
 */
#include "models/media/wallpaper_models.h"

#include "models/media/catalogue_fields.h"
#include "utils/text_cut.h"

#include <QJsonArray>

using namespace CatalogueFields;

WallpaperContent WallpaperContent::fromJson(const QJsonObject &json)
{
    WallpaperContent w;
    // id is the only required key. Every other key may be absent or null.
    w.id = requiredInteger(json, QStringLiteral("id"));
    w.categoryId = optionalInteger(json, QStringLiteral("category_id"));
    // Names and texts the views show are cut to what a layout takes.
    w.categoryName = optionalShownText(json, QStringLiteral("category_name"), TextCut::nameLength);
    // Titles and category names are cut to the name length, and descriptions to the paragraph
    // length, as the views require.
    w.title = optionalShownText(json, QStringLiteral("title"), TextCut::nameLength).value_or(QString());
    w.type = optionalText(json, QStringLiteral("type"));
    w.filePath = optionalText(json, QStringLiteral("file_path")).value_or(QString());
    w.thumbnail = optionalText(json, QStringLiteral("thumbnail"));
    w.fileSize = optionalInteger(json, QStringLiteral("file_size"));
    // A missing or null size reads as 0, so the record cannot tell an unknown size from a zero
    // one. toJson then writes 0 instead of null.
    w.width = optionalInt(json, QStringLiteral("width")).value_or(0);
    w.height = optionalInt(json, QStringLiteral("height")).value_or(0);
    w.description = optionalShownText(json, QStringLiteral("description"), TextCut::paragraphLength);
    w.tags = optionalTags(json, QStringLiteral("tags"));
    w.views = optionalInteger(json, QStringLiteral("views"));
    w.likes = optionalInteger(json, QStringLiteral("likes"));
    w.createdAt = optionalTime(json, QStringLiteral("created_at"));
    return w;
}

QJsonObject WallpaperContent::toJson() const
{
    // Every key is written. Absent optional values become null, and id is written as a JSON
    // double.
    return {
        {QStringLiteral("id"), double(id)},
        {QStringLiteral("category_id"), orNull(categoryId)},
        {QStringLiteral("category_name"), orNull(categoryName)},
        {QStringLiteral("title"), title},
        {QStringLiteral("type"), orNull(type)},
        {QStringLiteral("file_path"), filePath},
        {QStringLiteral("thumbnail"), orNull(thumbnail)},
        {QStringLiteral("file_size"), orNull(fileSize)},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("tags"), orNull(tags)},
        {QStringLiteral("views"), orNull(views)},
        {QStringLiteral("likes"), orNull(likes)},
        {QStringLiteral("created_at"), orNull(createdAt)},
    };
}

QString WallpaperContent::toString() const
{
    // An absent type prints as null.
    return QStringLiteral("WallpaperContent{id: %1, title: %2, type: %3}")
        .arg(QString::number(id), title, type.value_or(QStringLiteral("null")));
}

QJsonObject WallpaperPageResult::toJson() const
{
    QJsonArray items;
    // Items keep the order of the list.
    for (const WallpaperContent &w : list)
        items.append(w.toJson());
    // total goes out as a double because it is a qint64. The page numbers are plain ints.
    return {{QStringLiteral("list"), items},
            {QStringLiteral("current_page"), currentPage},
            {QStringLiteral("last_page"), lastPage},
            {QStringLiteral("total"), double(total)}};
}
