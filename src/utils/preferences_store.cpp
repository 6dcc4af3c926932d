#include "utils/preferences_store.h"

#include "utils/app_logger.h"
#include "utils/private_files.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <functional>

namespace {

// Marks the file as ours, so a SQLite file of another program is not mistaken for an empty store.
constexpr int kApplicationId = 0x4c554d41; // "LUMA"
constexpr int kSchemaVersion = 1;

// Type tags stored beside each value.
enum class Type { String = 1, Int = 2, Bool = 3, StringList = 4 };

// SQLite primary result codes that mean the file's content is unusable.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

QString connectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("lumora-preferences-%1").arg(counter.fetchAndAddRelaxed(1));
}

bool isDamageError(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == kSqliteCorrupt || code == kSqliteNotADb);
}

enum class OpenResult { Ok, Damaged, Failed };

const QString kInMemory = QStringLiteral(":memory:");

// The store holds personal data (e-mail, name, birth data, charts): its files are the
// owner's only. SQLite gives the -wal and -shm files the mode of the database file, so a
// new database starts as an empty owner-only file; files of an older version are tightened.
void makePrivate(const QString &databaseName)
{
    if (!QFileInfo::exists(databaseName)) {
        QFile file(databaseName);
        if (PrivateFiles::open(file, QIODevice::WriteOnly | QIODevice::NewOnly))
            file.close();
    }
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::restrictFile(databaseName + suffix);
}

} // namespace

struct PreferencesStore::Impl
{
    QString path;
    QString connection;
    bool recovered = false;
    QSqlDatabase db;
    // Set by a read the store itself could not answer.
    mutable bool readFailed = false;

    OpenResult open(const QString &databaseName);
    OpenResult checkSchema(QSqlError &error);
    void close();
    bool moveAside();

    std::optional<QVariant> read(const QString &key, Type type) const;
    bool write(const QString &what, const QString &key, const std::function<void(QSqlQuery &)> &bind,
               const QString &sql);
    void logFailure(const QString &what, const QString &key, const QSqlError &error) const;
    ReadStatus statusWithoutValue(const PreferencesStore &store, const QString &key) const;
};

OpenResult PreferencesStore::Impl::open(const QString &databaseName)
{
    if (databaseName != kInMemory)
        makePrivate(databaseName);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(databaseName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        AppLogger::error(QStringLiteral("Cannot open the preferences store"), db.lastError().text());
        return isDamageError(db.lastError()) ? OpenResult::Damaged : OpenResult::Failed;
    }
    QSqlError error;
    const OpenResult result = checkSchema(error);
    if (result != OpenResult::Ok)
        AppLogger::error(QStringLiteral("Cannot read the preferences store"), error.text());
    return result;
}

OpenResult PreferencesStore::Impl::checkSchema(QSqlError &error)
{
    QSqlQuery q(db);
    auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        error = q.lastError();
        return false;
    };
    auto failure = [&] { return isDamageError(error) ? OpenResult::Damaged : OpenResult::Failed; };

    if (!run(QStringLiteral("PRAGMA application_id")) || !q.next())
        return failure();
    const int appId = q.value(0).toInt();
    if (!run(QStringLiteral("SELECT count(*) FROM sqlite_schema")) || !q.next())
        return failure();
    const int objects = q.value(0).toInt();
    q.finish();
    const bool fresh = appId == 0 && objects == 0;

    // WAL: a commit appends to the log, so a killed process never leaves a half-written page.
    // synchronous=NORMAL then loses nothing a returned write has committed when the app dies;
    // only a power cut can roll back the last commits, never corrupt the file.
    // A new file holds nothing yet: it is set up without waiting for the disk (eight syncs
    // before the first frame of a first start); a power cut meanwhile leaves a file that the
    // next start sets up again or replaces as damaged.
    if (!run(fresh ? QStringLiteral("PRAGMA synchronous=OFF") : QStringLiteral("PRAGMA synchronous=NORMAL")))
        return failure();
    if (!run(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failure();

    if (fresh) {
        // A new (or empty) file. Its first commit still goes through a rollback journal; the
        // schema version, written second, starts the log, which the first write then finds.
        db.transaction();
        if (!run(QStringLiteral("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, "
                                "type INTEGER NOT NULL, value) WITHOUT ROWID")) ||
            !run(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId))) {
            db.rollback();
            return failure();
        }
        if (!db.commit()) {
            error = db.lastError();
            return failure();
        }
        if (!run(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) ||
            !run(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return failure();
        return OpenResult::Ok;
    }
    if (appId != kApplicationId) {
        error = QSqlError(QStringLiteral("not a preferences store"),
                          QStringLiteral("application_id %1").arg(appId));
        return OpenResult::Damaged;
    }
    if (!run(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('preferences')")) || !q.next())
        return failure();
    const QString columns = q.value(0).toString();
    q.finish();
    if (columns != QStringLiteral("key,type,value")) {
        error = QSqlError(QStringLiteral("not a preferences store"), QStringLiteral("columns: ") + columns);
        return OpenResult::Damaged;
    }
    // Reads every page once: a truncated or overwritten file shows here, not at some later read.
    if (!run(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return failure();
    const QString verdict = q.value(0).toString();
    q.finish();
    if (verdict != QStringLiteral("ok")) {
        error = QSqlError(QStringLiteral("integrity check failed"), verdict);
        return OpenResult::Damaged;
    }
    return OpenResult::Ok;
}

void PreferencesStore::Impl::close()
{
    if (db.isValid())
        db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

bool PreferencesStore::Impl::moveAside()
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    if (!QDir().rename(path, aside)) {
        AppLogger::error(QStringLiteral("Cannot move the damaged preferences store aside"), path);
        return false;
    }
    // The log and index belong to the damaged file; replayed onto a fresh one they would corrupt it.
    QDir().rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    AppLogger::error(
        QStringLiteral("The preferences store was damaged and has been replaced by an empty one"),
        QStringLiteral("damaged file kept as ") + aside);
    return true;
}

std::optional<QVariant> PreferencesStore::Impl::read(const QString &key, Type type) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT type, value FROM preferences WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        readFailed = true;
        logFailure(QStringLiteral("read"), key, q.lastError());
        return std::nullopt;
    }
    if (!q.next() || q.value(0).toInt() != int(type))
        return std::nullopt;
    return q.value(1);
}

bool PreferencesStore::Impl::write(const QString &what, const QString &key,
                                   const std::function<void(QSqlQuery &)> &bind, const QString &sql)
{
    // One statement in autocommit mode: one transaction per write.
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        logFailure(what, key, q.lastError());
        return false;
    }
    bind(q);
    if (!q.exec()) {
        logFailure(what, key, q.lastError());
        return false;
    }
    return true;
}

void PreferencesStore::Impl::logFailure(const QString &what, const QString &key, const QSqlError &error) const
{
    // Keys only, without the account's scope: values may be personal data.
    const QString shown = key.startsWith(u'@') ? key.mid(key.indexOf(u'/') + 1) : key;
    AppLogger::error(QStringLiteral("Preferences %1 failed for \"%2\"").arg(what, shown), error.text());
}

PreferencesStore::PreferencesStore(const QString &databasePath) : d(std::make_unique<Impl>())
{
    d->path = QFileInfo(databasePath).absoluteFilePath();
    d->connection = connectionName();
    PrivateFiles::ensureDir(QFileInfo(d->path).absolutePath());

    OpenResult result = OpenResult::Damaged;
    if (QFileInfo(d->path).isDir())
        AppLogger::error(QStringLiteral("Cannot open the preferences store"),
                         QStringLiteral("a folder is in its place: ") + d->path);
    else
        result = d->open(d->path);

    if (result == OpenResult::Damaged) {
        d->close();
        if (d->moveAside()) {
            d->recovered = true;
            result = d->open(d->path);
        }
    }
    if (result != OpenResult::Ok) {
        // Neither the file nor a fresh one is usable (busy, no permission, disk full): keep the app
        // running on a store that lives in memory. The file on disk is left as it is.
        AppLogger::error(
            QStringLiteral("The preferences store is running in memory; changes will not be kept"), d->path);
        d->close();
        d->open(kInMemory);
    }
}

PreferencesStore::~PreferencesStore()
{
    d->close();
}

QString PreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences.sqlite");
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    if (auto v = d->read(storedKey(key), Type::String))
        return v->toString();
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    if (auto v = d->read(storedKey(key), Type::Int))
        return v->toLongLong();
    return std::nullopt;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    if (auto v = d->read(storedKey(key), Type::Bool))
        return v->toLongLong() != 0;
    return std::nullopt;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    auto v = d->read(storedKey(key), Type::StringList);
    if (!v)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(v->toString().toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : doc.array())
        list.append(item.toString());
    return list;
}

bool PreferencesStore::containsKey(const QString &key) const
{
    QSqlQuery q(d->db);
    q.prepare(QStringLiteral("SELECT 1 FROM preferences WHERE key = ?"));
    q.addBindValue(storedKey(key));
    if (!q.exec()) {
        d->readFailed = true;
        d->logFailure(QStringLiteral("read"), key, q.lastError());
        return false;
    }
    return q.next();
}

// A getter found nothing: either nothing is stored, or something is that it could not read.
ReadStatus PreferencesStore::Impl::statusWithoutValue(const PreferencesStore &store, const QString &key) const
{
    if (readFailed)
        return ReadStatus::Failed;
    const bool present = store.containsKey(key);
    return readFailed || present ? ReadStatus::Failed : ReadStatus::Absent;
}

Read<QString> PreferencesStore::readString(const QString &key) const
{
    d->readFailed = false;
    if (std::optional<QString> value = getString(key))
        return {ReadStatus::Found, *value};
    return {d->statusWithoutValue(*this, key), {}};
}

Read<QStringList> PreferencesStore::readStringList(const QString &key) const
{
    d->readFailed = false;
    if (std::optional<QStringList> value = getStringList(key))
        return {ReadStatus::Found, *value};
    return {d->statusWithoutValue(*this, key), {}};
}

QStringList PreferencesStore::getKeys() const
{
    QSqlQuery q(d->db);
    QStringList keys;
    if (!q.exec(QStringLiteral("SELECT key FROM preferences ORDER BY key"))) {
        d->logFailure(QStringLiteral("key listing"), {}, q.lastError());
        return keys;
    }
    while (q.next()) {
        if (const auto key = visibleKey(q.value(0).toString()))
            keys.append(*key);
    }
    // Scoped keys sort by their plain names.
    keys.sort();
    return keys;
}

namespace {
const QString kUpsert =
    QStringLiteral("INSERT INTO preferences (key, type, value) VALUES (?, ?, ?) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
}

bool PreferencesStore::setString(const QString &key, const QString &value)
{
    return d->write(
        QStringLiteral("write"), key,
        [&](QSqlQuery &q) {
            q.addBindValue(storedKey(key));
            q.addBindValue(int(Type::String));
            // A null QString would bind as SQL NULL; an empty text is still a text.
            q.addBindValue(value.isNull() ? QStringLiteral("") : value);
        },
        kUpsert);
}

bool PreferencesStore::setInt(const QString &key, qint64 value)
{
    return d->write(
        QStringLiteral("write"), key,
        [&](QSqlQuery &q) {
            q.addBindValue(storedKey(key));
            q.addBindValue(int(Type::Int));
            q.addBindValue(value);
        },
        kUpsert);
}

bool PreferencesStore::setBool(const QString &key, bool value)
{
    return d->write(
        QStringLiteral("write"), key,
        [&](QSqlQuery &q) {
            q.addBindValue(storedKey(key));
            q.addBindValue(int(Type::Bool));
            q.addBindValue(value ? 1 : 0);
        },
        kUpsert);
}

bool PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    const QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
    return d->write(
        QStringLiteral("write"), key,
        [&](QSqlQuery &q) {
            q.addBindValue(storedKey(key));
            q.addBindValue(int(Type::StringList));
            q.addBindValue(json);
        },
        kUpsert);
}

bool PreferencesStore::remove(const QString &key)
{
    return d->write(
        QStringLiteral("removal"), key, [&](QSqlQuery &q) { q.addBindValue(storedKey(key)); },
        QStringLiteral("DELETE FROM preferences WHERE key = ?"));
}

bool PreferencesStore::clear()
{
    return d->write(
        QStringLiteral("clear"), {}, [](QSqlQuery &) {}, QStringLiteral("DELETE FROM preferences"));
}

QSqlDatabase &PreferencesStore::database() const
{
    return d->db;
}

void PreferencesStore::logFailure(const QString &what, const QString &key, const QSqlError &error) const
{
    d->logFailure(what, key, error);
}

QString PreferencesStore::path() const
{
    return d->path;
}

bool PreferencesStore::wasRecovered() const
{
    return d->recovered;
}
