#pragma once

#include "http/connection_guard.h"

#include <QPointer>
#include <QTcpServer>

// A TCP server that puts a ConnectionGuard on every new connection before
// handing it to the HTTP server.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    GuardedTcpServer(QObject *httpServer, const ConnectionLimits &limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    QPointer<QObject> m_httpServer;
    ConnectionLimits m_limits;
};
