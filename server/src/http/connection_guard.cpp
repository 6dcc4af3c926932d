#include "http/connection_guard.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Stop sending but keep reading: closing a socket with unread input makes the
// system reset the connection, and the client could lose the answer.
void shutdownWrite(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

} // namespace

void ConnectionGuard::attach(QTcpSocket *socket, QObject *httpServer, qint64 bodyLimit)
{
    new ConnectionGuard(socket, httpServer, bodyLimit);
}

void ConnectionGuard::requestHandled(QTcpSocket *socket)
{
    if (auto *guard = socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly)) {
        guard->m_head.clear();
        guard->m_headSeen = false;
    }
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, QObject *httpServer, qint64 bodyLimit)
    : QObject(socket), m_socket(socket), m_httpServer(httpServer), m_bodyLimit(bodyLimit)
{
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
}

void ConnectionGuard::onReadyRead()
{
    if (m_refused) {
        m_socket->readAll(); // discard whatever still arrives
        return;
    }
    if (m_headSeen)
        return;
    // The server reads everything that is available right after this slot, so
    // each call sees only new bytes.
    m_head += m_socket->peek(m_socket->bytesAvailable());
    // Blank lines before a request are allowed.
    while (m_head.startsWith("\r\n"))
        m_head.remove(0, 2);

    const qsizetype lineEnd = m_head.indexOf("\r\n");
    if (lineEnd >= 0 || m_head.size() > 8192) {
        static const QRegularExpression requestLine(QStringLiteral("^[A-Z]{3,10} \\S+ HTTP/1\\.[01]$"));
        const QString line = QString::fromLatin1(m_head.left(lineEnd >= 0 ? lineEnd : 8192));
        if (lineEnd < 0 || !requestLine.match(line).hasMatch()) {
            refuse(400, "Bad Request", "Malformed HTTP request");
            return;
        }
    }
    const qsizetype headEnd = m_head.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_head.size() > maxHeaderBytes)
            refuse(431, "Request Header Fields Too Large", "Request headers too large");
        return;
    }
    m_headSeen = true;
    const QList<QByteArray> lines = m_head.left(headEnd).split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.toLower().startsWith("content-length:"))
            continue;
        bool ok = false;
        const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(400, "Bad Request", "Invalid Content-Length");
            return;
        }
        if (length > m_bodyLimit) {
            refuse(413, "Payload Too Large", "Request body too large");
            return;
        }
    }
    m_head.clear();
}

void ConnectionGuard::refuse(int status, const QByteArray &reason, const QByteArray &message)
{
    m_refused = true;
    // The server must not parse this connection any further.
    if (m_httpServer)
        disconnect(m_socket, nullptr, m_httpServer, nullptr);
    const QByteArray body =
        R"({"status":false,"code":)" + QByteArray::number(status) + R"(,"message":")" + message + "\"}";
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                    "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    m_socket->readAll();
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            shutdownWrite(m_socket);
    });
    m_socket->flush();
    if (m_socket->bytesToWrite() == 0)
        shutdownWrite(m_socket);
    // A client that keeps sending is cut off after a while.
    QTimer::singleShot(2000, this, [this] { m_socket->abort(); });
}
