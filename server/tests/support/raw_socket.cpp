/*
 * Drives plain TCP connections to the loopback server without an HTTP client, so tests control
 * every byte sent and see every byte returned. Each call runs its own QEventLoop, which ends when
 * the server closes or a single-shot timer fires. collect wires the shared reading and close
 * handling, and splitResponses frames the received bytes into responses by Content-Length.
 */
#include "support/raw_socket.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Collects into `received` and stops `loop` when the server closes.
void collect(QTcpSocket &socket, QEventLoop &loop, QByteArray &received, bool &closed)
{
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        received += socket.readAll();
        closed = true;
        loop.quit();
    });
    // RemoteHostClosedError also counts as a close; other errors leave the loop to end by the
    // timer.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            closed = true;
            loop.quit();
        }
    });
}

} // namespace

RawExchange rawExchange(quint16 port, const QByteArray &bytes, int waitMs)
{
    RawExchange result;
    QTcpSocket socket;
    QEventLoop loop;
    // Bytes are written only once the connection exists, so nothing is queued before connecting.
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(bytes); });
    collect(socket, loop, result.received, result.closedByServer);
    // The timer ends the loop even if the server never closes; closedByServer then stays false.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return result;
}

RawUpload rawUpload(quint16 port, const QByteArray &head, const QByteArray &piece, qint64 total, int waitMs)
{
    RawUpload result;
    QTcpSocket socket;
    QEventLoop loop;
    auto more = [&] {
        // Keep a little queued, no more: the socket's own buffer must not hide
        // whether the server still reads.
        while (result.received.isEmpty() && result.sent < total && socket.bytesToWrite() < 4 * piece.size()) {
            socket.write(piece);
            result.sent += piece.size();
        }
    };
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        socket.write(head);
        more();
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &loop, more);
    collect(socket, loop, result.received, result.closedByServer);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return result;
}

QList<RawResponse> splitResponses(const QByteArray &stream)
{
    QList<RawResponse> responses;
    qsizetype at = 0;
    for (;;) {
        const qsizetype headEnd = stream.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        RawResponse r;
        r.head = stream.mid(at, headEnd - at);
        // In "HTTP/1.1 200 OK" the characters at positions 9 to 11 are "200".
        r.status = r.head.mid(9, 3).toInt();
        qint64 length = 0;
        for (const QByteArray &line : r.head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        const qsizetype bodyStart = headEnd + 4;
        // A body not yet fully received ends the split, leaving that response out.
        if (stream.size() - bodyStart < length)
            break;
        r.body = stream.mid(bodyStart, length);
        responses.append(r);
        at = bodyStart + length;
    }
    return responses;
}
