#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

// What one connection may send, and how long it may take.
struct ConnectionLimits
{
    qint64 bodyLimit = 1024 * 1024;     // body bytes of one request, whatever its framing
    qsizetype maxHeadBytes = 64 * 1024; // request line and headers together
    int headTimeoutMs = 10 * 1000;      // a request's head must be complete within this
    int idleTimeoutMs = 30 * 1000;      // a kept-alive connection with nothing to do is closed
};

// Reads every connection alongside the HTTP server, a step ahead of it, and
// follows the framing of each request as the server's parser does: its head
// (lines may end in CRLF or LF), then a body of Content-Length bytes or in
// chunks. What a careful server refuses is answered here and the connection
// closed, before the HTTP server buffers it (it keeps every byte of a request
// until the request is whole):
//   400  not a request line, a malformed header, Content-Length together with
//        Transfer-Encoding or given twice, broken chunk framing, trailers
//        (which the server's parser would read as the next request)
//   408  a head not complete within the head time-out (a body that stalls as long)
//   413  a body over the limit, counted as its bytes arrive
//   431  a head over the limit, however it arrives
//   501  a transfer coding other than chunked
// A connection that opens and sends nothing, or stays idle after its answers,
// is closed.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxRequestLineBytes = 8 * 1024;
    static constexpr qsizetype maxChunkLineBytes = 1024;

    // Must be called before the HTTP server connects to the socket, so that
    // this guard sees each chunk of data first.
    static void attach(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits);
    // The HTTP server took a whole request; an answer is owed.
    static void requestTaken(QTcpSocket *socket);
    // An owed answer was written or dropped.
    static void answered(QTcpSocket *socket);
    // Whether answers may still be written (false once the guard has answered and closed).
    static bool isOpen(QTcpSocket *socket);

private:
    enum class Phase { Idle, Head, Body, ChunkSize, ChunkData, ChunkEnd, LastChunkEnd, Refused };
    enum class Wait { None, Head, Body, Idle };
    enum class Line { Partial, Complete, Bad };

    ConnectionGuard(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits);
    static ConnectionGuard *of(QTcpSocket *socket);

    void onReadyRead();
    void consume(QByteArrayView data);
    qsizetype takeHead(QByteArrayView data);
    void startBody(QByteArrayView fieldLines);
    void takeChunkSize(QByteArrayView &data);
    void takeLastChunkEnd(QByteArrayView &data);
    Line takeLine(QByteArrayView &data, qsizetype maxBytes);
    void messageDone();
    void wait(Wait what, int ms);
    void onTimeout();
    void startIdleWait();
    void refuse(int status, const QByteArray &reason, const QByteArray &message);

    QTcpSocket *m_socket;
    QPointer<QObject> m_httpServer;
    ConnectionLimits m_limits;
    QTimer m_timer;
    Wait m_wait = Wait::None;
    Phase m_phase = Phase::Idle;
    QByteArray m_head;        // the head so far
    qsizetype m_lineEnd = -1; // where in it the request line ends (its LF)
    QByteArray m_line;        // a chunk-size line so far
    qint64 m_left = 0;        // body or chunk bytes still to come
    qint64 m_bodyBytes = 0;   // chunk data bytes of this request
    int m_owed = 0;           // answers the HTTP server still owes
};
