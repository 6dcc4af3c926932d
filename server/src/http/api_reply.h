#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// A body that is a slice of a file, read as the connection takes it.
struct FileSlice
{
    QString path;
    qint64 offset = 0;
    qint64 length = 0;
};

// One answer: status, headers (with its Content-Type) and body, or a file
// slice in place of the body.
struct ApiReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<FileSlice> file;

    static ApiReply json(int status, const QJsonObject &object);
    // `jsonText` must already be a serialised JSON value.
    static ApiReply rawJson(int status, const QByteArray &jsonText);
    static ApiReply text(int status, const QByteArray &text,
                         const QByteArray &contentType = "text/plain; charset=utf-8");

    // The backend envelope: {"status": true, "code": 0, "message", "data"}.
    static ApiReply ok(const QJsonValue &data, const QString &message = QStringLiteral("success"));
    // {"status": false, "code": <code or status>, "message"}; `extra` keys are added.
    static ApiReply fail(int status, const QString &message, int code = 0, const QJsonObject &extra = {});

    QByteArray header(const QByteArray &name) const;

    // Whether the HTTP layer knows a reason phrase for the status.
    static bool isSupportedStatus(int status);
};
