#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;

// Watches the start of each request on one connection before the HTTP server
// reads it: a request line that is not HTTP, a header block over 64 KiB or a
// declared body over the limit is answered (400, 431, 413) and the connection
// closed, so nothing large is buffered and no client waits for an answer
// that would never come.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;

    // Must be called before the HTTP server connects to the socket, so that
    // this guard sees each chunk of data first.
    static void attach(QTcpSocket *socket, QObject *httpServer, qint64 bodyLimit);
    // The server has read one whole request; the next bytes start a new one.
    static void requestHandled(QTcpSocket *socket);

private:
    ConnectionGuard(QTcpSocket *socket, QObject *httpServer, qint64 bodyLimit);
    void onReadyRead();
    void refuse(int status, const QByteArray &reason, const QByteArray &message);

    QTcpSocket *m_socket;
    QPointer<QObject> m_httpServer;
    qint64 m_bodyLimit;
    QByteArray m_head;
    bool m_headSeen = false;
    bool m_refused = false;
};
