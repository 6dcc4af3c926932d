#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

// One scripted answer. delayMs holds it back on a timer (the event loop keeps
// running); dropConnection closes the connection instead of answering; cutAfter
// sends the head and only that many bytes of the body, then closes (a reply lost on
// the way after the server did its work).
struct FakeReply
{
    int status = 200;
    QByteArray body{};
    QList<QPair<QByteArray, QByteArray>> headers{};
    int delayMs = 0;
    bool dropConnection = false;
    qsizetype cutAfter = -1;

    // A JSON body with "Content-Type: application/json".
    static FakeReply json(const QJsonObject &body, int status = 200, int delayMs = 0);
    // A plain text body.
    static FakeReply text(const QByteArray &body, int status = 200);
};

Q_DECLARE_METATYPE(FakeReply)

// A request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    QJsonObject json() const;
};

// A real HTTP server on 127.0.0.1 inside the test process. Answers come from
// scripts per method and path; anything unscripted gets 404 with a JSON envelope.
// Point the settings at url(): baseUrl = url() + "/api", ipEchoUrl = url() + "/ip".
class FakeBackend : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit FakeBackend(QObject *parent = nullptr);

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", no trailing slash.
    QString url() const;

    // Queued answers for one route, used once each, in order.
    void script(const QByteArray &method, const QString &path, FakeReply reply);
    // The answer for a route once its queue is empty.
    void setDefault(const QByteArray &method, const QString &path, FakeReply reply);
    // The answer for every path that starts with prefix (ids, timestamps); the
    // longest matching prefix wins; exact routes win over prefixes.
    void scriptPrefix(const QByteArray &method, const QString &prefix, FakeReply reply);
    void clearScripts();

    // The IP-echo service at path (default "/ip").
    void serveIp(const QString &ip, const QString &path = QStringLiteral("/ip"));
    // The token endpoint under "/api/token/" issuing token with expiresAt (ISO text).
    void serveToken(const QString &token, const QString &expiresAt);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> takeRequests();
    // Requests whose path equals path, or starts with it when path ends in "/".
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // Runs the event loop until a matching request has been recorded (already
    // recorded ones count). An empty method matches any.
    bool waitForRequest(const QByteArray &method, const QString &path, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const QString &method, const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    FakeReply replyFor(const QByteArray &method, const QString &path);
    void answer(QTcpSocket *socket, const FakeReply &reply);

    quint16 m_port = 0;
    QHash<QString, QQueue<FakeReply>> m_queues;
    QHash<QString, FakeReply> m_defaults;
    QList<QPair<QString, FakeReply>> m_prefixes;
    QList<RecordedRequest> m_requests;
};
