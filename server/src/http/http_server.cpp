#include "http/http_server.h"

#include "http/connection_guard.h"
#include "http/guarded_tcp_server.h"

#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

void writeReply(QHttpServerResponder &responder, const ApiReply &reply, bool headOnly)
{
    // The responder looks the reason phrase up in a fixed table.
    const int status = ApiReply::isSupportedStatus(reply.status) ? reply.status : 500;
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto &h : reply.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    if (headOnly)
        responder.writeBody("", 0);
    else
        responder.writeBody(reply.body);
}

// The head and the first half of the body, then the connection is closed.
void writeTruncated(QTcpSocket *socket, const ApiReply &reply)
{
    const int status = ApiReply::isSupportedStatus(reply.status) ? reply.status : 500;
    const char *reason = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body.left(reply.body.size() / 2);
    socket->write(out);
}

struct PendingAnswer
{
    std::shared_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    bool headOnly = false;
    std::optional<ReplyCut> cut;

    void send(const ApiReply &reply) const
    {
        // A client that has gone, or a connection the guard has answered and
        // closed, gets nothing: the responder would write to a dead socket.
        if (socket && socket->state() == QAbstractSocket::ConnectedState && ConnectionGuard::isOpen(socket)) {
            if (!cut) {
                writeReply(*responder, reply, headOnly);
            } else {
                if (*cut == ReplyCut::Truncate)
                    writeTruncated(socket, reply);
                socket->disconnectFromHost();
            }
        }
        if (socket)
            ConnectionGuard::answered(socket);
    }
};

} // namespace

HttpServer::HttpServer(Dispatcher dispatcher, RequestHooks hooks, const ConnectionLimits &limits,
                       QObject *parent)
    : QAbstractHttpServer(parent), m_dispatcher(std::move(dispatcher)), m_hooks(std::move(hooks)),
      m_limits(limits)
{
}

quint16 HttpServer::listenOn(const QHostAddress &address, quint16 port, QString *error)
{
    auto *tcp = new GuardedTcpServer(this, m_limits, this);
    if (!tcp->listen(address, port)) {
        *error = tcp->errorString();
        delete tcp;
        return 0;
    }
    bind(tcp);
    return tcp->serverPort();
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGuard::requestTaken(socket);
    ApiRequest req = ApiRequest::from(request);
    PendingAnswer answer{std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), socket,
                         req.method == "HEAD", std::nullopt};

    // The guard has counted the body already; this only backs it up.
    if (req.body.size() > m_limits.bodyLimit) {
        answer.send(ApiReply::fail(413, QStringLiteral("Request body too large")));
        return true;
    }
    if (m_hooks.forcedReply) {
        if (auto forced = m_hooks.forcedReply(req)) {
            answer.send(*forced);
            return true;
        }
    }
    if (m_hooks.cut)
        answer.cut = m_hooks.cut(req);
    const qint64 delay = m_hooks.delayMs ? m_hooks.delayMs(req) : 0;
    if (delay <= 0) {
        answer.send(m_dispatcher(req));
        return true;
    }
    QTimer::singleShot(std::chrono::milliseconds(delay), this,
                       [this, answer, req = std::move(req)] { answer.send(m_dispatcher(req)); });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    writeReply(responder, ApiReply::fail(404, QStringLiteral("Not found")), false);
    ConnectionGuard::answered(socket);
}
