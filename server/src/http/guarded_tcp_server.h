#pragma once

#include "http/connection_guard.h"

#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class ConnectionBudget;

// A TCP server that puts a ConnectionGuard on every new connection before
// handing it to the HTTP server. Connections past the caps (in all, from one
// address) are answered 503 and closed without reaching the HTTP server.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    GuardedTcpServer(QObject *httpServer, const ConnectionLimits &limits, QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    const ConnectionBudget &budget() const { return *m_budget; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void turnAway(QTcpSocket *socket);
    void connectionGone();

    QPointer<QObject> m_httpServer;
    ConnectionLimits m_limits;
    std::shared_ptr<ConnectionBudget> m_budget;
    QTimer m_trim;
};
