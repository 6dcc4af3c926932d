#include "core/database.h"

#include "core/private_files.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlError>
#include <QtDebug>

namespace {

// Numbers the connection names, so they run lumora-server-0, lumora-server-1, and so on.
QAtomicInt g_connectionCounter;

// Each entry moves the schema one version up.
const char *const kMigrations[] = {
    R"(CREATE TABLE users(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        email TEXT NOT NULL UNIQUE,
        name TEXT NOT NULL,
        password_hash TEXT NOT NULL,
        phone TEXT,
        avatar TEXT,
        integral INTEGER NOT NULL DEFAULT 0 CHECK(integral >= 0),
        membership_level TEXT,
        membership_expiry TEXT,
        has_unlimited_chat INTEGER NOT NULL DEFAULT 0,
        has_advanced_features INTEGER NOT NULL DEFAULT 0,
        has_priority_support INTEGER NOT NULL DEFAULT 0,
        created_ms INTEGER NOT NULL);
    CREATE TABLE sessions(
        token_hash TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        expires_ms INTEGER NOT NULL);
    CREATE INDEX sessions_user ON sessions(user_id);
    CREATE TABLE api_tokens(
        token_hash TEXT PRIMARY KEY,
        expires_ms INTEGER NOT NULL);
    CREATE TABLE check_ins(
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        day TEXT NOT NULL,
        streak INTEGER NOT NULL,
        points INTEGER NOT NULL,
        PRIMARY KEY(user_id, day));
    CREATE TABLE charts(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        eight_characters TEXT NOT NULL,
        name TEXT NOT NULL,
        result TEXT NOT NULL,
        follow_up_paid INTEGER NOT NULL DEFAULT 1,
        created_ms INTEGER NOT NULL);
    CREATE INDEX charts_user ON charts(user_id);
    CREATE TABLE ai_requests(
        id TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        prompt_type INTEGER NOT NULL,
        language TEXT NOT NULL,
        created_ms INTEGER NOT NULL,
        ready_ms INTEGER NOT NULL,
        products_ms INTEGER NOT NULL,
        failed INTEGER NOT NULL DEFAULT 0,
        content TEXT NOT NULL,
        products TEXT NOT NULL,
        cost INTEGER NOT NULL,
        chart_id INTEGER,
        refunded INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE dream_tasks(
        id TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        created_ms INTEGER NOT NULL,
        ready_ms INTEGER NOT NULL,
        failed INTEGER NOT NULL DEFAULT 0,
        content TEXT NOT NULL,
        cost INTEGER NOT NULL,
        chart_id INTEGER,
        refunded INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE settings(
        name TEXT PRIMARY KEY,
        value TEXT NOT NULL);)",
    // Status texts of a dream follow the language it was asked in.
    R"(ALTER TABLE dream_tasks ADD COLUMN language TEXT NOT NULL DEFAULT 'en';)",
};

// Statements are split at every semicolon, so a migration cannot carry a semicolon inside a string
// or a trigger body. Blank pieces, such as the tail after the last semicolon, are skipped. The
// first failing statement stores its error text and stops the script.
bool runScript(QSqlDatabase &db, const QString &script, QString *error)
{
    for (const QString &statement : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

Database::Database(const QString &dataDir)
    : m_dataDir(dataDir),
      m_connectionName(QStringLiteral("lumora-server-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    {
        // The inner scope drops this handle before removeDatabase, which Qt warns about while a
        // handle to the connection is still alive.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::handle() const
{
    // Passing false looks the connection up without opening it.
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::open(QString *error)
{
    if (!PrivateFiles::ensureDir(m_dataDir)) {
        *error = QStringLiteral("Cannot create the data folder %1").arg(m_dataDir);
        return false;
    }
    // SQLite gives its -wal and -shm files the mode of the database file, so
    // that one is owner-only before SQLite first opens it; files an older
    // version left readable to others are tightened.
    const QString path = QDir(m_dataDir).filePath(QStringLiteral("lumora.sqlite"));
    PrivateFiles::ensureFile(path);
    PrivateFiles::restrictFilesIn(m_dataDir);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    // A statement waits up to 5000 ms on a locked database before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    // WAL lets readers continue while a write is in progress. foreign_keys must be switched on for
    // each connection before the ON DELETE CASCADE clauses take effect.
    for (const char *pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(pragma))) {
            *error = q.lastError().text();
            return false;
        }
    }
    PrivateFiles::restrictFilesIn(m_dataDir); // the journal files just created
    return migrate(error);
}

bool Database::migrate(QString *error)
{
    QSqlDatabase db = handle();
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *error = version.lastError().text();
        return false;
    }
    // user_version counts the migrations already applied: a new file at 0 runs both entries, and a
    // file at 1 runs only the second.
    const int current = version.value(0).toInt();
    const int target = int(std::size(kMigrations));
    // Each migration runs in its own transaction together with its version bump, so a failure
    // leaves the schema at the last fully applied version.
    for (int v = current; v < target; ++v) {
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        if (!runScript(db, QString::fromUtf8(kMigrations[v]), error)) {
            db.rollback();
            return false;
        }
        QSqlQuery bump(db);
        if (!bump.exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1)) || !db.commit()) {
            *error = bump.lastError().text();
            db.rollback();
            return false;
        }
    }
    return true;
}

QSqlQuery Database::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(handle());
    // On a failed prepare or exec a warning is logged and the inactive query is still returned.
    // Callers such as checkIn notice the failure through isActive() or next().
    if (!q.prepare(sql)) {
        qWarning().noquote() << "SQL prepare failed:" << q.lastError().text();
        return q;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning().noquote() << "SQL failed:" << q.lastError().text();
    return q;
}

bool Database::transaction()
{
    // Acts on the same named connection as run(), so statements run between transaction() and
    // commit() belong to that transaction.
    return handle().transaction();
}

bool Database::commit()
{
    return handle().commit();
}

void Database::rollback()
{
    handle().rollback();
}
