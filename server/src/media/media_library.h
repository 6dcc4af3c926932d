#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// One HTTP answer of the media module: status, extra headers, body.
// JSON answers carry their own "Content-Type" header. "Content-Length" is
// never among the headers: it is the body's size, written by the transport.
// A file answer located for streaming names its slice instead of a body.
struct MediaReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath; // set: the body is fileLength bytes of this file from fileOffset
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
};

// A product picture with the product's name in the catalogue's languages.
struct MediaProductImage
{
    QString path; // "/media/..."
    QString nameZh;
    QString nameZhTw;
    QString nameEn;
};

// The media catalogue (categories and contents of type "video" and "image",
// view and like counters) and the files it lists, stored under
// <dataDir>/media. Tables are prefixed with media_ and live in the server's
// SQLite connection. Every call runs on the server's thread.
class MediaLibrary
{
public:
    // The connection must already be open (SQLite, WAL).
    MediaLibrary(const QString &dataDir, const QString &sqlConnectionName);

    // Creates tables, files and catalogue rows once per data dir; later calls
    // only check that the work is done.
    void ensureGenerated();

    MediaReply contents(const QJsonObject &body, const QUrlQuery &query,
                        qint64 userId); // POST /api/v1/contents
    MediaReply categories(const QJsonObject &body, const QUrlQuery &query,
                          qint64 userId);             // POST /api/v1/categories
    MediaReply view(qint64 contentId, qint64 userId); // POST /api/v1/contents/<id>/view
    MediaReply like(qint64 contentId, qint64 userId); // POST /api/v1/contents/<id>/like

    // GET /media/<path>: Range requests, "quality=low" renditions; anything
    // outside the media folder is a 404.
    MediaReply file(const QString &pathUnderMedia, const QByteArray &rangeHeader, const QUrlQuery &query);
    // The same answer with the file's slice named instead of read, for the
    // transport to send in pieces.
    MediaReply fileSlice(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                         const QUrlQuery &query);

    // "/media/..." paths of the product pictures used by recommendations.
    QStringList productImagePaths() const;
    QList<MediaProductImage> productImages() const;

    // Absolute root for the addresses the catalogue lists as absolute,
    // e.g. "http://127.0.0.1:8787". Without one, every address is "/media/...".
    void setPublicBase(const QString &base);

    QString mediaDir() const;

    // The program that encodes the videos; gst-launch-1.0 from PATH by default.
    // Without one the catalogue is still served and the video files answer 404.
    void setVideoEncoderProgram(const QString &program);

private:
    QString m_dataDir;
    QString m_connectionName;
    QString m_publicBase;
    QString m_encoderProgram;
};
