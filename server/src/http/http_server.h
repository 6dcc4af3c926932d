#pragma once

#include "http/api_reply.h"
#include "http/api_request.h"
#include "http/connection_guard.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <functional>
#include <optional>

class GuardedTcpServer;
class QHostAddress;

// How an answer is lost on its way (fault injection): the connection is closed
// without a byte of it, or after its head and part of its body.
enum class ReplyCut { Close, Truncate };

// Hooks that run before a request reaches the routes: a forced answer, a
// delay and a cut answer, all chosen by the request (fault injection for tests).
struct RequestHooks
{
    std::function<std::optional<ApiReply>(const ApiRequest &)> forcedReply;
    std::function<qint64(const ApiRequest &)> delayMs;
    std::function<std::optional<ReplyCut>(const ApiRequest &)> cut;
};

// Hands over the answer of one request; may be called later, once.
using Respond = std::function<void(const ApiReply &)>;

// The HTTP front: copies each request, applies the hooks, asks the dispatcher
// for the answer and queues it on its connection, possibly later; a
// connection's answers go out in the order of its requests. Answers to
// clients that have gone away are dropped.
class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Dispatcher = std::function<void(const ApiRequest &, Respond)>;

    HttpServer(Dispatcher dispatcher, RequestHooks hooks, const ConnectionLimits &limits,
               QObject *parent = nullptr);

    // Returns the port, or 0 with *error set.
    quint16 listenOn(const QHostAddress &address, quint16 port, QString *error);

    // Connections open now (0 before listenOn).
    int openConnections() const;
    // Body bytes of unfinished requests buffered over all connections.
    qint64 bodyBytesInFlight() const;
    // Answers taken and not yet wholly sent, over all connections.
    int answersOwed() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Dispatcher m_dispatcher;
    RequestHooks m_hooks;
    ConnectionLimits m_limits;
    QPointer<GuardedTcpServer> m_tcp;
};
