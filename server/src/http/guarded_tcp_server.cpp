#include "http/guarded_tcp_server.h"

#include "http/connection_budget.h"
#include "http/http_syntax.h"

#include <QTcpSocket>

#ifdef __GLIBC__
#include <malloc.h>
#endif

GuardedTcpServer::GuardedTcpServer(QObject *httpServer, const ConnectionLimits &limits, QObject *parent)
    : QTcpServer(parent), m_httpServer(httpServer), m_limits(limits),
      m_budget(std::make_shared<ConnectionBudget>(limits.maxConnections, limits.maxConnectionsPerAddress,
                                                  limits.maxBodyBytesInFlight))
{
    // Once connections have closed, the freed buffers go back to the system in
    // one go: the allocator keeps freed memory in its heap otherwise, and a
    // burst of large requests would hold the process's size for good.
    m_trim.setSingleShot(true);
    m_trim.setInterval(500);
    connect(&m_trim, &QTimer::timeout, this, [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

GuardedTcpServer::~GuardedTcpServer()
{
    // The connections (children) go before the budget they report to.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    connect(socket, &QObject::destroyed, this, &GuardedTcpServer::connectionGone);
    if (!m_budget->admit(socket->peerAddress())) {
        turnAway(socket);
        return;
    }
    ConnectionGuard::attach(socket, m_httpServer, m_limits, m_budget);
    addPendingConnection(socket);
}

void GuardedTcpServer::turnAway(QTcpSocket *socket)
{
    socket->write(HttpSyntax::refusal(503, "Too many connections"));
    socket->flush();
    // Stop sending but read on for a moment, so that the client gets the answer
    // rather than a reset.
    HttpSyntax::shutdownWrite(socket);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

void GuardedTcpServer::connectionGone()
{
    if (!m_trim.isActive())
        m_trim.start();
}
