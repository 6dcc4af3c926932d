#include "http/guarded_tcp_server.h"

#include "http/connection_guard.h"

#include <QTcpSocket>

GuardedTcpServer::GuardedTcpServer(QObject *httpServer, qint64 bodyLimit, QObject *parent)
    : QTcpServer(parent), m_httpServer(httpServer), m_bodyLimit(bodyLimit)
{
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    ConnectionGuard::attach(socket, m_httpServer, m_bodyLimit);
    addPendingConnection(socket);
}
