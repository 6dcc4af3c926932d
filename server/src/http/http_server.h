#pragma once

#include "http/api_reply.h"
#include "http/api_request.h"
#include "http/connection_guard.h"

#include <QAbstractHttpServer>
#include <functional>
#include <optional>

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

// The HTTP front: copies each request, applies the hooks, asks the dispatcher
// for the answer and writes it, possibly later. Answers to clients that have
// gone away are dropped.
class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Dispatcher = std::function<ApiReply(const ApiRequest &)>;

    HttpServer(Dispatcher dispatcher, RequestHooks hooks, const ConnectionLimits &limits,
               QObject *parent = nullptr);

    // Returns the port, or 0 with *error set.
    quint16 listenOn(const QHostAddress &address, quint16 port, QString *error);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Dispatcher m_dispatcher;
    RequestHooks m_hooks;
    ConnectionLimits m_limits;
};
