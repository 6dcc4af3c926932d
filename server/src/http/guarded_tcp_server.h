#pragma once

#include <QPointer>
#include <QTcpServer>

// A TCP server that puts a ConnectionGuard on every new connection before
// handing it to the HTTP server.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    GuardedTcpServer(QObject *httpServer, qint64 bodyLimit, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    QPointer<QObject> m_httpServer;
    qint64 m_bodyLimit;
};
