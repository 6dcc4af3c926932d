/*
 * Turns catalogue JSON into VideoContent and category records and back, through the
 * CatalogueFields readers, which raise FormatError on a wrong type and leave absent or null keys
 * empty. fromJson reads the keys one after another, so the first bad key stops the whole record.
 * toJson writes every field, with optional ones going through orNull. The category code is one
 * template over its own derived type, so VideoCategory and Category share reading, writing and
 * text form. Their children recurse through the derived fromJson and toJson. Both instantiations
 * are made at the end of the file, which the header's extern declarations depend on.
 */
#include "models/media/video_models.h"

#include "models/media/catalogue_fields.h"
#include "utils/text_cut.h"

#include <QJsonArray>

namespace {

using namespace CatalogueFields;

// Shared by the video reader, the video writer and both category templates, so every record uses
// the same key.
const QString kId = QStringLiteral("id");

} // namespace

VideoContent VideoContent::fromJson(const QJsonObject &json)
{
    VideoContent v;
    // id is the only required key. If it is missing or is not a whole number, FormatError is
    // raised and no record is returned.
    v.id = requiredInteger(json, kId);
    v.categoryId = optionalInteger(json, QStringLiteral("category_id"));
    // Names and texts the views show are cut to what a layout takes.
    v.categoryName = optionalShownText(json, QStringLiteral("category_name"), TextCut::nameLength);
    // title and filePath are plain strings, so an absent or null value becomes an empty text.
    // toJson writes them back as texts, never as null.
    v.title = optionalShownText(json, QStringLiteral("title"), TextCut::nameLength).value_or(QString());
    v.type = optionalText(json, QStringLiteral("type"));
    v.filePath = optionalText(json, QStringLiteral("file_path")).value_or(QString());
    v.thumbnail = optionalText(json, QStringLiteral("thumbnail"));
    v.fileSize = optionalInteger(json, QStringLiteral("file_size"));
    // width, height and duration stay optional here, unlike the wallpaper record, where a missing
    // size reads as 0.
    v.width = optionalInt(json, QStringLiteral("width"));
    v.height = optionalInt(json, QStringLiteral("height"));
    v.duration = optionalInt(json, QStringLiteral("duration"));
    // Descriptions are cut to the longer paragraph length rather than the name length used for
    // titles and category names.
    v.description = optionalShownText(json, QStringLiteral("description"), TextCut::paragraphLength);
    v.tags = optionalTags(json, QStringLiteral("tags"));
    v.views = optionalInteger(json, QStringLiteral("views"));
    v.likes = optionalInteger(json, QStringLiteral("likes"));
    v.createdAt = optionalTime(json, QStringLiteral("created_at"));
    return v;
}

QJsonObject VideoContent::toJson() const
{
    // Texts cut while reading stay cut, so a read followed by a write does not give back the
    // server's full text. id goes out as a double, which is how QJsonValue holds numbers.
    return {
        {kId, double(id)},
        {QStringLiteral("category_id"), orNull(categoryId)},
        {QStringLiteral("category_name"), orNull(categoryName)},
        {QStringLiteral("title"), title},
        {QStringLiteral("type"), orNull(type)},
        {QStringLiteral("file_path"), filePath},
        {QStringLiteral("thumbnail"), orNull(thumbnail)},
        {QStringLiteral("file_size"), orNull(fileSize)},
        {QStringLiteral("width"), orNull(width)},
        {QStringLiteral("height"), orNull(height)},
        {QStringLiteral("duration"), orNull(duration)},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("tags"), orNull(tags)},
        {QStringLiteral("views"), orNull(views)},
        {QStringLiteral("likes"), orNull(likes)},
        {QStringLiteral("created_at"), orNull(createdAt)},
    };
}

QString VideoContent::toString() const
{
    // An absent type prints as null, for example VideoContent{id: 7, title: Sea, type: null}.
    return QStringLiteral("VideoContent{id: %1, title: %2, type: %3}")
        .arg(QString::number(id), title, type.value_or(QStringLiteral("null")));
}

template <typename Self>
Self CatalogueCategory<Self>::fromJson(const QJsonObject &json)
{
    // Built as the derived type, so the returned value and each child have the concrete record
    // type rather than the base template.
    Self c;
    c.id = requiredInteger(json, kId);
    c.parentId = optionalInteger(json, QStringLiteral("parent_id"));
    // name is required and is cut with TextCut::name. A missing or non-text name fails the record.
    c.name = TextCut::name(requiredText(json, QStringLiteral("name")));
    c.type = optionalText(json, QStringLiteral("type"));
    c.level = optionalInt(json, QStringLiteral("level"));
    c.path = optionalText(json, QStringLiteral("path"));
    c.description = optionalShownText(json, QStringLiteral("description"), TextCut::paragraphLength);
    c.coverImage = optionalText(json, QStringLiteral("cover_image"));
    const QString childrenKey = QStringLiteral("children");
    // An absent or null "children" leaves children as nullopt, while an empty list [] gives an
    // empty QList. The writer keeps this difference.
    if (!absent(json, childrenKey)) {
        const QJsonValue children = json.value(childrenKey);
        if (!children.isArray())
            wrongType(childrenKey, "a list");
        QList<Self> list;
        for (const QJsonValue &child : children.toArray()) {
            // A single non-object child fails the whole tree, including the parent.
            if (!child.isObject())
                wrongType(childrenKey, "a list of objects");
            // Recursion goes as deep as the server's nesting.
            list << Self::fromJson(child.toObject());
        }
        c.children = std::move(list);
    }
    return c;
}

template <typename Self>
QJsonObject CatalogueCategory<Self>::toJson() const
{
    QJsonObject json{
        {kId, double(id)},
        {QStringLiteral("parent_id"), orNull(parentId)},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), orNull(type)},
        {QStringLiteral("level"), orNull(level)},
        {QStringLiteral("path"), orNull(path)},
        {QStringLiteral("description"), orNull(description)},
        {QStringLiteral("cover_image"), orNull(coverImage)},
    };
    // Unlike the other optional keys, children is left out rather than written as null. Reading
    // the output back therefore gives nullopt again.
    if (children) {
        QJsonArray list;
        for (const Self &child : *children)
            list.append(child.toJson());
        json.insert(QStringLiteral("children"), list);
    }
    return json;
}

template <typename Self>
QString CatalogueCategory<Self>::toString() const
{
    // recordName supplies the prefix, for example Category{id: 3, name: Sky, type: null}.
    return QStringLiteral("%1{id: %2, name: %3, type: %4}")
        .arg(QLatin1String(Self::recordName), QString::number(id), name, type.value_or(QStringLiteral("null")));
}

// Explicit instantiations for the two record types the header declares extern. A new derived
// category needs its own line here.
template struct CatalogueCategory<VideoCategory>;
template struct CatalogueCategory<Category>;
