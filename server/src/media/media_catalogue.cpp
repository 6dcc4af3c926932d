/*
 * Reads and updates the media catalogue tables through a named Qt SQL connection: paged content
 * lists, a nested category tree, and view and like counters. Each method reports an Outcome that
 * keeps a database failure apart from a missing category or content row. Stored file paths are
 * turned into "/media/..." addresses, prefixed with the public base when one is set. The language
 * enum picks which localized columns are read, through a fixed column suffix.
 */
#include "media/media_catalogue.h"

#include "media/media_sql.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QVariant>

using MediaJson::Language;

namespace {

// Column suffixes chosen by the language enum, never by request text.
QString suffix(Language language)
{
    switch (language) {
    case Language::ZhTw:
        return QStringLiteral("zh_tw");
    case Language::En:
        return QStringLiteral("en");
    case Language::Zh:
        break;
    }
    return QStringLiteral("zh");
}

// SQL NULL is mapped to JSON null explicitly; other values convert by their variant type.
QJsonValue nullable(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}

} // namespace

MediaCatalogue::MediaCatalogue(const QString &connectionName, const QString &mediaDir,
                               const QString &publicBase)
    : m_connectionName(connectionName), m_mediaDir(mediaDir), m_publicBase(publicBase)
{
    while (m_publicBase.endsWith(u'/'))
        m_publicBase.chop(1);
}

QSqlDatabase MediaCatalogue::db() const
{
    // Passing false returns the existing connection without opening it, so it must already be
    // open.
    return QSqlDatabase::database(m_connectionName, false);
}

QString MediaCatalogue::address(const QString &relativePath, bool absolute) const
{
    if (relativePath.isEmpty())
        return {};
    const QString path = QStringLiteral("/media/") + relativePath;
    return absolute && !m_publicBase.isEmpty() ? m_publicBase + path : path;
}

// Three results: nullopt when the query fails, false when no row matches, true otherwise.
std::optional<bool> MediaCatalogue::categoryExists(qint64 id)
{
    QSqlQuery query(db());
    query.prepare("SELECT 1 FROM media_categories WHERE id = ?");
    query.addBindValue(id);
    if (!MediaSql::exec(query))
        return std::nullopt;
    return query.next();
}

MediaCatalogue::PageResult MediaCatalogue::contents(const PageRequest &request)
{
    // The category is checked first so an unknown id gives NotFound rather than an empty page.
    if (request.categoryId) {
        const std::optional<bool> exists = categoryExists(*request.categoryId);
        if (!exists)
            return {Outcome::Failed, {}};
        if (!*exists)
            return {Outcome::NotFound, {}};
    }

    QString where = QStringLiteral(" WHERE 1 = 1");
    QVariantList filters;
    // The WHERE text and the filters list grow together, and the same list is bound to both the
    // count and the select in the same order.
    if (!request.type.isEmpty()) {
        where += QStringLiteral(" AND c.type = ?");
        filters.append(request.type);
    }
    // The category filter covers the category and its direct children only, one level deep.
    if (request.categoryId) {
        where += QStringLiteral(
            " AND c.category_id IN (SELECT id FROM media_categories WHERE id = ? OR parent_id = ?)");
        filters << *request.categoryId << *request.categoryId;
    }

    QSqlQuery count(db());
    count.prepare(QStringLiteral("SELECT COUNT(*) FROM media_contents c") + where);
    for (const QVariant &value : filters)
        count.addBindValue(value);
    if (!MediaSql::exec(count) || !count.next())
        return {Outcome::Failed, {}};
    const qint64 total = count.value(0).toLongLong();
    // At least one page even when empty: total 45 with page size 20 gives (45 + 19) / 20 = 3;
    // total 0 gives 1.
    const qint64 totalPages = qMax<qint64>(1, (total + request.pageSize - 1) / request.pageSize);

    QJsonArray list;
    // Pages past the end are empty; checking first also keeps the offset from overflowing.
    if (request.page <= totalPages) {
        // The suffix comes from the enum, so .arg only ever splices one of three fixed strings
        // into the SQL.
        const QString lang = suffix(request.language);
        QSqlQuery select(db());
        select.prepare(
            QStringLiteral("SELECT c.id, c.category_id, k.name_%1, c.title_%1, c.type, c.file_path,"
                           " c.thumbnail, c.file_size, c.width, c.height, c.duration, c.description_%1,"
                           " c.tags_%1, c.views, c.likes, c.created_at, l.user_id IS NOT NULL"
                           " FROM media_contents c"
                           " LEFT JOIN media_categories k ON k.id = c.category_id"
                           " LEFT JOIN media_likes l ON l.content_id = c.id AND l.user_id = ?")
                .arg(lang) +
            where + QStringLiteral(" ORDER BY c.id LIMIT ? OFFSET ?"));
        // Binding follows placeholder order: the user id in the join, then the filters, then LIMIT
        // and OFFSET; page 3 of size 20 gives offset 40.
        select.addBindValue(request.userId);
        for (const QVariant &value : filters)
            select.addBindValue(value);
        select.addBindValue(request.pageSize);
        select.addBindValue((request.page - 1) * request.pageSize);
        if (!MediaSql::exec(select))
            return {Outcome::Failed, {}};
        while (select.next()) {
            const qint64 id = select.value(0).toLongLong();
            const QString file = select.value(5).toString();
            // Odd ids list an absolute address, even ids one relative to the media host.
            const bool absolute = id % 2 == 1;
            QJsonObject item{
                {"id", id},
                {"category_id", select.value(1).toLongLong()},
                {"category_name", nullable(select.value(2))},
                {"title", select.value(3).toString()},
                {"type", select.value(4).toString()},
                {"file_path", address(file, absolute)},
                {"url", address(file, true)},
                {"thumbnail", address(select.value(6).toString(), true)},
                {"file_size", nullable(select.value(7))},
                {"width", select.value(8).toLongLong()},
                {"height", select.value(9).toLongLong()},
                {"description", nullable(select.value(11))},
                {"tags", QJsonDocument::fromJson(select.value(12).toByteArray()).array()},
                {"views", select.value(13).toLongLong()},
                {"likes", select.value(14).toLongLong()},
                {"created_at", select.value(15).toString()},
                {"is_liked", select.value(16).toBool()},
            };
            // Duration is left out entirely when NULL instead of being sent as null.
            if (!select.value(10).isNull())
                item.insert("duration", select.value(10).toLongLong());
            list.append(item);
        }
    }

    // Page, page size and page count each appear under two names with the same value.
    return {Outcome::Ok, QJsonObject{{"list", list},
                                     {"page", request.page},
                                     {"current_page", request.page},
                                     {"page_size", request.pageSize},
                                     {"per_page", request.pageSize},
                                     {"total", total},
                                     {"total_pages", totalPages},
                                     {"last_page", totalPages}}};
}

// Recursive, one query per category node. ok is shared through the recursion: a failure anywhere
// sets it false, yet siblings still load and the partial list is returned. level equals depth,
// starting at 1; path records only parent and id, so category 7 under 3 gives "0,3,7" at any
// depth; content_count counts only contents placed directly in that category.
QJsonArray MediaCatalogue::categoryLevel(const QString &type, qint64 parentId, Language language, int depth,
                                         bool &ok)
{
    QJsonArray list;
    // The tree is shallow; the depth bound only guards against a cycle in the rows.
    if (depth > 8)
        return list;
    const QString lang = suffix(language);
    QSqlQuery select(db());
    QString sql =
        QStringLiteral("SELECT k.id, k.parent_id, k.name_%1, k.type, k.description_%1, k.cover_image,"
                       " k.sort_order, (SELECT COUNT(*) FROM media_contents c WHERE c.category_id = k.id)"
                       " FROM media_categories k WHERE k.parent_id = ?")
            .arg(lang);
    // The type filter applies at every level, so a child of another type is dropped along with its
    // subtree.
    if (!type.isEmpty())
        sql += QStringLiteral(" AND k.type = ?");
    select.prepare(sql + QStringLiteral(" ORDER BY k.sort_order, k.id"));
    select.addBindValue(parentId);
    if (!type.isEmpty())
        select.addBindValue(type);
    if (!MediaSql::exec(select)) {
        ok = false;
        return list;
    }
    while (select.next()) {
        const qint64 id = select.value(0).toLongLong();
        const qint64 parent = select.value(1).toLongLong();
        list.append(QJsonObject{
            {"id", id},
            {"parent_id", parent},
            {"name", select.value(2).toString()},
            {"type", select.value(3).toString()},
            {"level", depth},
            {"path",
             parent == 0 ? QStringLiteral("0,%1").arg(id) : QStringLiteral("0,%1,%2").arg(parent).arg(id)},
            {"description", nullable(select.value(4))},
            {"cover_image", select.value(5).isNull() ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(address(select.value(5).toString(), true))},
            {"sort", select.value(6).toLongLong()},
            {"content_count", select.value(7).toLongLong()},
            {"children", categoryLevel(type, id, language, depth + 1, ok)},
        });
    }
    return list;
}

MediaCatalogue::CategoryResult MediaCatalogue::categories(const QString &type, qint64 parentId,
                                                          Language language)
{
    // Parent 0 is the root and is not looked up; any other parent must exist or the result is
    // NotFound.
    if (parentId != 0) {
        const std::optional<bool> exists = categoryExists(parentId);
        if (!exists)
            return {Outcome::Failed, {}};
        if (!*exists)
            return {Outcome::NotFound, {}};
    }
    bool ok = true;
    QJsonArray list = categoryLevel(type, parentId, language, 1, ok);
    return {ok ? Outcome::Ok : Outcome::Failed, list};
}

MediaCatalogue::Counter MediaCatalogue::addView(qint64 contentId)
{
    // The increment runs first and the count is read back afterwards; no row changed means
    // NotFound, and success reports the new count with the flag set.
    QSqlQuery update(db());
    update.prepare("UPDATE media_contents SET views = views + 1 WHERE id = ?");
    update.addBindValue(contentId);
    if (!MediaSql::exec(update))
        return {Outcome::Failed};
    if (update.numRowsAffected() == 0)
        return {Outcome::NotFound};
    QSqlQuery select(db());
    select.prepare("SELECT views FROM media_contents WHERE id = ?");
    select.addBindValue(contentId);
    if (!MediaSql::exec(select) || !select.next())
        return {Outcome::Failed};
    return {Outcome::Ok, select.value(0).toLongLong(), true};
}

// One transaction covers reading the count, inserting the like and raising the count. When the
// insert adds no row the count stays as read and added is false: a first like on content with 4
// likes returns 5 and true, a repeat that inserts nothing returns 5 and false.
MediaCatalogue::Counter MediaCatalogue::addLike(qint64 contentId, qint64 userId)
{
    QSqlDatabase database = db();
    if (!database.transaction())
        return {Outcome::Failed};
    // Every early exit goes through here, so no path leaves the transaction open on the shared
    // connection.
    auto fail = [&database](Outcome outcome) {
        database.rollback();
        return Counter{outcome};
    };
    QSqlQuery select(database);
    select.prepare("SELECT likes FROM media_contents WHERE id = ?");
    select.addBindValue(contentId);
    if (!MediaSql::exec(select))
        return fail(Outcome::Failed);
    if (!select.next())
        return fail(Outcome::NotFound);
    qint64 likes = select.value(0).toLongLong();
    // Releases the select's result set before the next statements run in the same transaction.
    select.finish();

    QSqlQuery insert(database);
    insert.prepare("INSERT OR IGNORE INTO media_likes (content_id, user_id, created_at) VALUES (?, ?, ?)");
    insert.addBindValue(contentId);
    insert.addBindValue(userId);
    insert.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!MediaSql::exec(insert))
        return fail(Outcome::Failed);
    const bool added = insert.numRowsAffected() == 1;
    if (added) {
        QSqlQuery update(database);
        update.prepare("UPDATE media_contents SET likes = likes + 1 WHERE id = ?");
        update.addBindValue(contentId);
        if (!MediaSql::exec(update))
            return fail(Outcome::Failed);
        // The count is raised locally instead of read again; the update and this value belong to
        // the same transaction.
        ++likes;
    }
    if (!database.commit())
        return fail(Outcome::Failed);
    return {Outcome::Ok, likes, added};
}
