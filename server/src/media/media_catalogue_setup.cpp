/*
 * Sets up the media catalogue in a SQL database: it creates the media_* tables, fills them once
 * from seed lists, and later brings stored file sizes back in line with the media folder. Every
 * method uses the named connection, which must already be open, because none of them opens it.
 * seed() writes all rows in one transaction and ends by storing kCatalogueVersion in media_state,
 * which isSeeded() reads back. A caller can therefore run createTables(), then seed() only while
 * isSeeded() is false. refreshFileSizes() rewrites file_size only for rows whose recorded size no
 * longer matches the file on disk.
 */
#include "media/media_catalogue_setup.h"

#include "media/media_sql.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

using MediaJson::Language;

namespace {

// seed() writes this to media_state, and isSeeded() accepts any stored number at or above it, so
// raising it makes existing databases read as unseeded.
constexpr int kCatalogueVersion = 1;

// Builds a compact JSON array of the tags in one language: two tags give ["a","b"] and no tags
// give [].
QString tagsJson(const QList<MediaJson::Text> &tags, Language language)
{
    QJsonArray array;
    for (const MediaJson::Text &tag : tags)
        array.append(tag.in(language));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

MediaCatalogueSetup::MediaCatalogueSetup(const QString &connectionName, const QString &mediaDir)
    : m_connectionName(connectionName), m_mediaDir(mediaDir)
{
}

// The second argument false returns the registered connection without trying to open it, so a
// closed connection stays closed and later queries fail.
QSqlDatabase MediaCatalogueSetup::db() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool MediaCatalogueSetup::createTables()
{
    // The primary key of media_likes on (content_id, user_id) lets the database reject a second
    // like by the same user; slug and file_path are UNIQUE, so seeding the same keys or paths
    // twice fails.
    const QStringList statements = {
        "CREATE TABLE IF NOT EXISTS media_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS media_categories ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, parent_id INTEGER NOT NULL DEFAULT 0,"
        " type TEXT NOT NULL, slug TEXT NOT NULL UNIQUE,"
        " name_zh TEXT NOT NULL, name_zh_tw TEXT NOT NULL, name_en TEXT NOT NULL,"
        " description_zh TEXT, description_zh_tw TEXT, description_en TEXT,"
        " cover_image TEXT, sort_order INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS media_contents ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " category_id INTEGER NOT NULL REFERENCES media_categories(id), type TEXT NOT NULL,"
        " title_zh TEXT NOT NULL, title_zh_tw TEXT NOT NULL, title_en TEXT NOT NULL,"
        " description_zh TEXT, description_zh_tw TEXT, description_en TEXT,"
        " tags_zh TEXT, tags_zh_tw TEXT, tags_en TEXT,"
        " file_path TEXT NOT NULL UNIQUE, thumbnail TEXT, file_size INTEGER,"
        " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, duration INTEGER,"
        " views INTEGER NOT NULL DEFAULT 0, likes INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS media_contents_by_type ON media_contents(type, category_id, id)",
        "CREATE TABLE IF NOT EXISTS media_likes ("
        " content_id INTEGER NOT NULL, user_id INTEGER NOT NULL, created_at TEXT NOT NULL,"
        " PRIMARY KEY (content_id, user_id))",
    };
    // The statements run one by one outside a transaction; IF NOT EXISTS makes a repeated call
    // harmless, and on the first failure the tables made so far stay.
    QSqlDatabase database = db();
    if (!database.isOpen()) {
        qCWarning(lcMediaSql) << "connection" << m_connectionName << "is not open";
        return false;
    }
    for (const QString &sql : statements) {
        if (!MediaSql::exec(database, sql))
            return false;
    }
    return true;
}

bool MediaCatalogueSetup::isSeeded()
{
    QSqlQuery query(db());
    query.prepare("SELECT value FROM media_state WHERE key = ?");
    query.addBindValue(QStringLiteral("catalogue_version"));
    // False when the query fails, when no version row exists yet, or when the stored text reads as
    // a lower number.
    return MediaSql::exec(query) && query.next() && query.value(0).toInt() >= kCatalogueVersion;
}

bool MediaCatalogueSetup::seed(const QList<MediaSeed::Category> &categories,
                               const QList<MediaSeed::Content> &contents)
{
    QSqlDatabase database = db();
    // All inserts share one transaction, and fail() rolls it back, so a failure anywhere leaves
    // neither a partial catalogue nor a version mark.
    if (!database.transaction())
        return false;
    auto fail = [&database] {
        database.rollback();
        return false;
    };

    QHash<QString, qint64> categoryIds;
    int order = 0;
    for (const MediaSeed::Category &category : categories) {
        QString cover;
        // The cover is the thumbnail of the first content listed under this category; a category
        // without contents gets an empty cover.
        for (const MediaSeed::Content &content : contents) {
            if (content.categoryKey == category.key) {
                cover = content.thumbnail;
                break;
            }
        }
        QSqlQuery insert(database);
        insert.prepare("INSERT INTO media_categories (parent_id, type, slug, name_zh, name_zh_tw, name_en,"
                       " description_zh, description_zh_tw, description_en, cover_image, sort_order)"
                       " VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Values are bound in the column order of the INSERT; ++order numbers sort_order 1, 2, 3
        // in list order, and every category is top level with parent_id 0.
        for (const QVariant &value : QVariantList{
                 category.type, category.key, category.name.zh, category.name.zhTw, category.name.en,
                 category.description.zh, category.description.zhTw, category.description.en, cover, ++order})
            insert.addBindValue(value);
        if (!MediaSql::exec(insert))
            return fail();
        // Maps the seed key to the new row id so that contents can find their category by key.
        categoryIds.insert(category.key, insert.lastInsertId().toLongLong());
    }

    // Older items first, a few hours apart, so the dates look like a growing catalogue.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600LL * 6 * contents.size());
    // index counts from 1, and item i is dated start + 6 h × i, so with 3 contents start is now −
    // 18 h and the items get now − 12 h, now − 6 h and now.
    int index = 0;
    for (const MediaSeed::Content &content : contents) {
        ++index;
        const QFileInfo file(m_mediaDir + u'/' + content.filePath);
        // Stable, varied counters so the grid does not read all zeros.
        const qint64 views = 120 + (index * 7919) % 4800;
        // Views run from 120 to 4919, and likes are a fifth to an eighth of them: index 1 gives
        // 120 + 3119 = 3239 views and 3239 / 5 = 647 likes, and index 2 gives 1558 views and 1558
        // / 6 = 259 likes.
        const qint64 likes = views / (4 + index % 5);
        QSqlQuery insert(database);
        insert.prepare("INSERT INTO media_contents (category_id, type, title_zh, title_zh_tw, title_en,"
                       " description_zh, description_zh_tw, description_en, tags_zh, tags_zh_tw, tags_en,"
                       " file_path, thumbnail, file_size, width, height, duration, views, likes, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // A missing file stores a typed NULL file_size, and a duration of zero or less stores a
        // typed NULL duration; filePath is stored relative to the media folder, as the QFileInfo
        // above joins it.
        const QVariantList values = {categoryIds.value(content.categoryKey),
                                     content.type,
                                     content.title.zh,
                                     content.title.zhTw,
                                     content.title.en,
                                     content.description.zh,
                                     content.description.zhTw,
                                     content.description.en,
                                     tagsJson(content.tags, Language::Zh),
                                     tagsJson(content.tags, Language::ZhTw),
                                     tagsJson(content.tags, Language::En),
                                     content.filePath,
                                     content.thumbnail,
                                     file.exists() ? QVariant(file.size())
                                                   : QVariant(QMetaType::fromType<qint64>()),
                                     content.size.width(),
                                     content.size.height(),
                                     content.durationSeconds > 0 ? QVariant(content.durationSeconds)
                                                                 : QVariant(QMetaType::fromType<int>()),
                                     views,
                                     likes,
                                     start.addSecs(3600LL * 6 * index).toString(Qt::ISODate)};
        for (const QVariant &value : values)
            insert.addBindValue(value);
        if (!MediaSql::exec(insert))
            return fail();
    }

    QSqlQuery mark(database);
    // OR REPLACE overwrites an older version row for the same key instead of failing on the
    // primary key.
    mark.prepare("INSERT OR REPLACE INTO media_state (key, value) VALUES (?, ?)");
    mark.addBindValue(QStringLiteral("catalogue_version"));
    mark.addBindValue(QString::number(kCatalogueVersion));
    if (!MediaSql::exec(mark))
        return fail();
    // A failed commit also rolls back and returns false.
    return database.commit() || fail();
}

bool MediaCatalogueSetup::refreshFileSizes()
{
    QSqlDatabase database = db();
    QSqlQuery select(database);
    if (!select.exec("SELECT id, file_path, file_size FROM media_contents"))
        return false;
    // Changes are gathered while the SELECT is read and written only afterwards, each by its own
    // UPDATE with no transaction, so updates made before a failing one stay.
    QList<QPair<qint64, QVariant>> changes;
    while (select.next()) {
        const QFileInfo file(m_mediaDir + u'/' + select.value(1).toString());
        const QVariant size = file.exists() ? QVariant(file.size()) : QVariant(QMetaType::fromType<qint64>());
        // A row changes when exactly one side is NULL or the numbers differ: 1200 stored against a
        // 1500-byte file is updated, while NULL stored for a still missing file is left alone.
        if (size.isNull() != select.value(2).isNull() || size.toLongLong() != select.value(2).toLongLong())
            changes.append({select.value(0).toLongLong(), size});
    }
    for (const auto &[id, size] : changes) {
        QSqlQuery update(database);
        update.prepare("UPDATE media_contents SET file_size = ? WHERE id = ?");
        update.addBindValue(size);
        update.addBindValue(id);
        if (!MediaSql::exec(update))
            return false;
    }
    return true;
}
