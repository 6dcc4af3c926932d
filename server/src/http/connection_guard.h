#pragma once

#include "http/request_framing.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class ConnectionBudget;
class QTcpSocket;
class ReplyQueue;

// What one connection may send, how long it may take, and how much may wait
// to be sent back to it.
struct ConnectionLimits
{
    qint64 bodyLimit = 1024 * 1024;         // body bytes of one request, whatever its framing
    qsizetype maxHeadBytes = 64 * 1024;     // request line and headers together
    int headTimeoutMs = 10 * 1000;          // a request's head must be complete within this
    int bodyTimeoutMs = 30 * 1000;          // and its body within this after the head
    int idleTimeoutMs = 30 * 1000;          // a kept-alive connection with nothing to do is closed
    qint64 maxUnsentBytes = 256 * 1024;     // answers owed past this stop the reading of requests
    int maxWaitingAnswers = 32;             // as many answers owed stop it too
    qint64 streamPieceBytes = 64 * 1024;    // files go out in pieces of this as the connection drains
    int maxConnections = 512;               // open connections in all
    int maxConnectionsPerAddress = 256;     // from one client address
    qint64 maxBodyBytesInFlight = 16 << 20; // unfinished request bodies of all connections together
};

// Reads every connection alongside the HTTP server, a step ahead of it, and
// follows its requests' framing (RequestFraming), so that whatever must be
// refused is answered and the connection closed before the HTTP server
// buffers it (it keeps every byte of a request until the request is whole).
// Beyond the framing's refusals:
//   408  a head not complete within the head time-out, a body not complete
//        within the body time-out or stalled as long as a head may take
//   503  the unfinished bodies of all connections would pass their cap
// A connection that opens and sends nothing, or stays idle after its answers,
// is closed. While the answers owed to a connection pass their limits, its
// further requests stay unread (hidden from the HTTP server in a read
// transaction, the socket's buffer capped), so a client that sends and never
// reads is held back by its own connection.
class ConnectionGuard : public QObject, private RequestFraming::Listener
{
    Q_OBJECT
public:
    static constexpr qint64 pausedReadBufferBytes = 64 * 1024;

    // Must be called before the HTTP server connects to the socket, so that
    // this guard sees each chunk of data first. The budget counts the
    // connection until it closes.
    static void attach(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits,
                       std::shared_ptr<ConnectionBudget> budget);
    static ConnectionGuard *of(QTcpSocket *socket);

    ~ConnectionGuard() override;

    // The HTTP server took a whole request: returns the ticket of its answer's
    // place in the connection's reply queue.
    quint64 requestTaken();
    ReplyQueue *replies() const { return m_replies; }

private:
    enum class Wait { None, Head, Body, Idle };

    ConnectionGuard(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits,
                    std::shared_ptr<ConnectionBudget> budget);

    void onReadyRead();
    void takeNewBytes();
    void headStarted() override;
    void bodyStarted() override;
    bool bodyBytes(qint64 bytes) override;
    void messageDone() override;
    void refuse(int status, const QByteArray &message) override;
    void returnBodyBytes();
    void wait(Wait what, int ms);
    void onTimeout();
    void startIdleWait();
    void onAnswerSent();
    void updatePressure();
    void pause();
    void hide();
    void resume();
    void releaseBudget();

    QTcpSocket *m_socket;
    QPointer<QObject> m_httpServer;
    ConnectionLimits m_limits;
    std::shared_ptr<ConnectionBudget> m_budget;
    QHostAddress m_peer;
    bool m_counted = true; // among the budget's connections
    RequestFraming m_framing;
    ReplyQueue *m_replies;
    QTimer m_timer;
    Wait m_wait = Wait::None;
    bool m_refused = false;
    QDeadlineTimer m_bodyDeadline;
    qint64 m_bodyBytes = 0; // body bytes of this request taken from the budget
    int m_owed = 0;         // answers not yet wholly sent

    // Where this guard has read to, against the HTTP server: bytes in the
    // socket's buffer that this guard has seen and the server has not read.
    // The server reads in its own readyRead slot, after this guard's; it takes
    // everything available, unless it completes a request, after which the
    // rest of the buffer is still ahead of it.
    qint64 m_ahead = 0;
    bool m_serverReads = false; // its slot ran after ours: it read all but what requestTaken() saw left
    bool m_paused = false;      // answers owed are over their limits
    bool m_hiding = false;      // our read transaction keeps the buffer from the server
};
