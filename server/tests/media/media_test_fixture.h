#pragma once

#include "media/media_library.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A data dir with an open SQLite connection (WAL), as the server gives the
// media library. reopen() closes and reopens the database file.
class MediaTestData
{
public:
    MediaTestData();
    ~MediaTestData();

    QString dir() const { return m_dir.path(); }
    QString connection() const { return m_connection; }
    bool isValid() const { return m_ok; }
    void reopen();

private:
    void open();
    void close();

    QTemporaryDir m_dir;
    QString m_connection;
    bool m_ok = false;
};

// The decoded envelope of a reply, with the HTTP status.
struct Decoded
{
    int status = 0;
    QJsonObject envelope;
    QJsonObject data() const { return envelope.value("data").toObject(); }
};
Decoded decode(const MediaReply &reply);
QByteArray header(const MediaReply &reply, const QByteArray &name);
