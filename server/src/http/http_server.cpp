#include "http/http_server.h"

#include "http/connection_budget.h"
#include "http/guarded_tcp_server.h"
#include "http/http_syntax.h"
#include "http/reply_queue.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "lumora.server.http")

namespace {

// The bytes of an answer as they go out; a file body is opened here and sent
// in pieces by the queue.
OutgoingReply outgoing(ApiReply reply, bool headOnly, std::optional<ReplyCut> cut)
{
    if (!ApiReply::isSupportedStatus(reply.status))
        reply.status = 500;
    OutgoingReply out;
    std::shared_ptr<QFile> file;
    if (reply.file) {
        file = std::make_shared<QFile>(reply.file->path);
        if (!file->open(QIODevice::ReadOnly) || !file->seek(reply.file->offset)) {
            qCWarning(lcHttp) << "cannot open a file to send:" << file->errorString();
            return outgoing(ApiReply::fail(500, QStringLiteral("Server error")), headOnly, cut);
        }
    }
    const qint64 length = reply.file ? reply.file->length : reply.body.size();
    out.bytes = HttpSyntax::responseHead(reply.status, reply.headers, length);
    if (cut) {
        // A lost answer: nothing, or the head and the first half of the body.
        if (*cut == ReplyCut::Close)
            out.bytes.clear();
        else
            out.bytes += file ? file->read(length / 2) : reply.body.left(reply.body.size() / 2);
        out.closeAfter = true;
        return out;
    }
    if (headOnly)
        return out;
    if (file) {
        out.file = std::move(file);
        out.fileBytes = length;
    } else {
        out.bytes += reply.body;
    }
    return out;
}

struct PendingAnswer
{
    QPointer<ReplyQueue> queue;
    quint64 ticket = 0;
    bool headOnly = false;
    std::optional<ReplyCut> cut;

    // A client that has gone takes its queue with it, and the answer is dropped.
    void send(const ApiReply &reply) const
    {
        if (queue)
            queue->fill(ticket, outgoing(reply, headOnly, cut));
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
    // Connections that arrive together wait in the system's queue until the
    // event loop takes them; a short queue would drop some of a burst.
    tcp->setListenBacklogSize(m_limits.maxConnections);
    if (!tcp->listen(address, port)) {
        *error = tcp->errorString();
        delete tcp;
        return 0;
    }
    bind(tcp);
    m_tcp = tcp;
    return tcp->serverPort();
}

int HttpServer::openConnections() const
{
    return m_tcp ? m_tcp->budget().openConnections() : 0;
}

qint64 HttpServer::bodyBytesInFlight() const
{
    return m_tcp ? m_tcp->budget().bodyBytes() : 0;
}

int HttpServer::answersOwed() const
{
    int owed = 0;
    if (m_tcp) {
        for (QTcpSocket *socket : m_tcp->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            if (const ConnectionGuard *guard = ConnectionGuard::of(socket))
                owed += guard->replies()->waiting();
        }
    }
    return owed;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGuard *guard = ConnectionGuard::of(socket);
    if (!guard)
        return true; // every connection has one; without it there is nowhere to answer
    PendingAnswer answer{guard->replies(), guard->requestTaken(), false, std::nullopt};
    ApiRequest req = ApiRequest::from(request);
    answer.headOnly = req.method == "HEAD";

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
        m_dispatcher(req, [answer](const ApiReply &reply) { answer.send(reply); });
        return true;
    }
    QTimer::singleShot(std::chrono::milliseconds(delay), this, [this, answer, req = std::move(req)] {
        m_dispatcher(req, [answer](const ApiReply &reply) { answer.send(reply); });
    });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest() takes every request; this is only the interface's due.
    if (ConnectionGuard *guard = ConnectionGuard::of(socket)) {
        PendingAnswer{guard->replies(), guard->requestTaken(), false, std::nullopt}.send(
            ApiReply::fail(404, QStringLiteral("Not found")));
    }
}
