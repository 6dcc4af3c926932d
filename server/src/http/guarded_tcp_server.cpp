#include "http/guarded_tcp_server.h"

#include <QTcpSocket>

GuardedTcpServer::GuardedTcpServer(QObject *httpServer, const ConnectionLimits &limits, QObject *parent)
    : QTcpServer(parent), m_httpServer(httpServer), m_limits(limits)
{
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    ConnectionGuard::attach(socket, m_httpServer, m_limits);
    addPendingConnection(socket);
}
