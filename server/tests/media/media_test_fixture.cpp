/*
 * Gives each test its own temporary data dir and a SQLite connection named with a fresh UUID,
 * opened in WAL mode with synchronous off. close() and reopen() drop and rebuild that connection
 * on the same file, so tests can check what persisted. Two helpers read replies: one decodes the
 * JSON envelope, one finds a header by name regardless of case.
 */
#include "media_test_fixture.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QUuid>

MediaTestData::MediaTestData()
    : m_connection(QStringLiteral("media_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    open();
}

MediaTestData::~MediaTestData()
{
    close();
}

void MediaTestData::open()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir.filePath(QStringLiteral("server.db")));
    // Stays false if the temporary dir could not be made or the database would not open.
    m_ok = m_dir.isValid() && db.open();
    if (m_ok) {
        QSqlQuery pragma(db);
        m_ok = pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
               pragma.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
}

void MediaTestData::close()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void MediaTestData::reopen()
{
    close();
    open();
}

Decoded decode(const MediaReply &reply)
{
    // A body that is not a JSON object yields an empty envelope.
    return {reply.status, QJsonDocument::fromJson(reply.body).object()};
}

QByteArray header(const MediaReply &reply, const QByteArray &name)
{
    for (const auto &[key, value] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent header yields an empty array, which tests compare against to show a header is
    // absent.
    return {};
}
