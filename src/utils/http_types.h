#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

inline constexpr std::chrono::milliseconds kDefaultTransferTimeout{30000};
// Cap of a JSON reply. The largest real ones (an analysis in Markdown, a page of the
// catalogue, a product list) are well under 1 MiB; 4 MiB leaves them room while a
// reply read and parsed whole stays a matter of milliseconds and megabytes.
inline constexpr qint64 kDefaultMaxReplyBytes = 4LL * 1024 * 1024;

// Header name -> value of one request.
using HttpHeaders = QMap<QByteArray, QByteArray>;

// A request as a sender takes it: every call states its headers and time limit.
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url{};
    HttpHeaders headers{};
    QByteArray body{};
    // Longest silence (no bytes moving) before the transfer is given up.
    std::chrono::milliseconds timeout = kDefaultTransferTimeout;
    // A reply announced or arriving larger than this is cut off as soon as that shows
    // and fails like a connection broken mid-answer. Media set their own; 0 or less
    // means the default.
    qint64 maxReplyBytes = kDefaultMaxReplyBytes;
};

// What came back: the status and body as sent, with no status check.
struct HttpReply
{
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers{};
    QByteArray body{};

    // Case-insensitive lookup; empty when absent.
    QByteArray header(const QByteArray &name) const;
    QString text() const { return QString::fromUtf8(body); }
    // The body decoded with the charset its content type names; UTF-8 when none is
    // named or the name is unknown (JSON has no other encoding).
    QString decodedText() const;
    // decodedText() as a JSON object; none when it is not one.
    std::optional<QJsonObject> jsonObject() const;
};

// Sends one request and hands back the answer as it came. The backend client is the
// one implementation; code below it is handed the sender it may use.
class HttpSender
{
public:
    virtual ~HttpSender() = default;
    virtual QCoro::Task<HttpReply> send(HttpRequest request) = 0;
};
