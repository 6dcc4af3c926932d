#include "http/http_server.h"

#include "http/connection_guard.h"
#include "http/guarded_tcp_server.h"

#include <QHttpServerResponder>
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

struct PendingAnswer
{
    std::shared_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    bool headOnly = false;

    void send(const ApiReply &reply) const
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return; // the client has gone; the responder would write to a dead socket
        writeReply(*responder, reply, headOnly);
    }
};

} // namespace

HttpServer::HttpServer(Dispatcher dispatcher, RequestHooks hooks, qint64 bodyLimit, QObject *parent)
    : QAbstractHttpServer(parent), m_dispatcher(std::move(dispatcher)), m_hooks(std::move(hooks)),
      m_bodyLimit(bodyLimit)
{
}

quint16 HttpServer::listenOn(const QHostAddress &address, quint16 port, QString *error)
{
    auto *tcp = new GuardedTcpServer(this, m_bodyLimit, this);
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
    ConnectionGuard::requestHandled(socket);
    ApiRequest req = ApiRequest::from(request);
    PendingAnswer answer{std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), socket,
                         req.method == "HEAD"};

    // Chunked bodies carry no length up front; they are checked here.
    if (req.body.size() > m_bodyLimit) {
        answer.send(ApiReply::fail(413, QStringLiteral("Request body too large")));
        return true;
    }
    if (m_hooks.forcedReply) {
        if (auto forced = m_hooks.forcedReply(req)) {
            answer.send(*forced);
            return true;
        }
    }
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
}
