#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The server's one SQLite connection (WAL), opened on the server's thread.
// Every statement goes through run() with bound values.
class Database
{
public:
    explicit Database(const QString &dataDir);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(QString *error);
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase handle() const;

    // Prepares and runs `sql` with positional values. A failure is logged and
    // leaves the query inactive.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}) const;

    bool transaction();
    bool commit();
    void rollback();

private:
    bool migrate(QString *error);

    QString m_dataDir;
    QString m_connectionName;
};

// Rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Database &db) : m_db(db), m_open(db.transaction()) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        return m_db.commit();
    }

private:
    Database &m_db;
    bool m_open;
};
