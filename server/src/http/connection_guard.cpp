#include "http/connection_guard.h"

#include "http/connection_budget.h"
#include "http/http_syntax.h"
#include "http/reply_queue.h"

#include <QTcpSocket>

#include <algorithm>

void ConnectionGuard::attach(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits,
                             std::shared_ptr<ConnectionBudget> budget)
{
    new ConnectionGuard(socket, httpServer, limits, std::move(budget));
}

ConnectionGuard *ConnectionGuard::of(QTcpSocket *socket)
{
    return socket ? socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits,
                                 std::shared_ptr<ConnectionBudget> budget)
    : QObject(socket), m_socket(socket), m_httpServer(httpServer), m_limits(limits),
      m_budget(std::move(budget)), m_peer(socket->peerAddress()),
      m_framing(*this, limits.bodyLimit, limits.maxHeadBytes),
      m_replies(new ReplyQueue(socket, limits.streamPieceBytes, limits.idleTimeoutMs, this))
{
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    // Its place among the open connections is free as soon as it closes.
    connect(socket, &QTcpSocket::disconnected, this, &ConnectionGuard::releaseBudget);
    connect(m_replies, &ReplyQueue::answerSent, this, &ConnectionGuard::onAnswerSent);
    connect(m_replies, &ReplyQueue::pressureChanged, this, &ConnectionGuard::updatePressure);
    connect(m_replies, &ReplyQueue::finished, this, [this] {
        // A client that keeps sending after the refusal is cut off after a while.
        QTimer::singleShot(2000, this, [this] { m_socket->abort(); });
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimeout);
    // The first request's head must arrive in time, counted from the connection.
    wait(Wait::Head, m_limits.headTimeoutMs);
}

ConnectionGuard::~ConnectionGuard()
{
    releaseBudget();
}

void ConnectionGuard::returnBodyBytes()
{
    if (m_budget && m_bodyBytes > 0)
        m_budget->returnBodyBytes(m_bodyBytes);
    m_bodyBytes = 0;
}

void ConnectionGuard::releaseBudget()
{
    returnBodyBytes();
    if (m_budget && m_counted)
        m_budget->release(m_peer);
    m_counted = false;
}

quint64 ConnectionGuard::requestTaken()
{
    // The server has just committed the request's bytes; what is left in the
    // buffer this guard has already read.
    m_ahead = m_socket->bytesAvailable();
    m_serverReads = false;
    ++m_owed;
    return m_replies->reserve();
}

void ConnectionGuard::onReadyRead()
{
    if (m_serverReads) {
        m_ahead = 0;
        m_serverReads = false;
    }
    if (m_refused) {
        m_socket->readAll(); // discard whatever still arrives
        return;
    }
    takeNewBytes();
    if (m_refused)
        return;
    if (m_paused && (m_hiding || !m_socket->isTransactionStarted()))
        hide();
    else
        m_serverReads = true;
}

void ConnectionGuard::takeNewBytes()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= m_ahead)
        return;
    const QByteArray data = m_socket->peek(available);
    const qint64 seen = m_ahead;
    m_ahead = available;
    if (m_wait == Wait::Body) {
        // A body only needs to keep moving, within its overall deadline.
        wait(Wait::Body, int(std::min<qint64>(m_limits.headTimeoutMs, m_bodyDeadline.remainingTime())));
    }
    m_framing.consume(QByteArrayView(data).sliced(seen));
}

void ConnectionGuard::headStarted()
{
    if (m_wait != Wait::Head)
        wait(Wait::Head, m_limits.headTimeoutMs);
}

void ConnectionGuard::bodyStarted()
{
    m_bodyDeadline.setRemainingTime(m_limits.bodyTimeoutMs);
    wait(Wait::Body, std::min(m_limits.headTimeoutMs, m_limits.bodyTimeoutMs));
}

bool ConnectionGuard::bodyBytes(qint64 bytes)
{
    if (m_budget && !m_budget->takeBodyBytes(bytes)) {
        refuse(503, "Server busy, try again later");
        return false;
    }
    m_bodyBytes += bytes;
    return true;
}

void ConnectionGuard::messageDone()
{
    m_timer.stop();
    m_wait = Wait::None;
    returnBodyBytes();
}

void ConnectionGuard::wait(Wait what, int ms)
{
    m_wait = what;
    m_timer.start(std::max(0, ms));
}

void ConnectionGuard::startIdleWait()
{
    if (!m_refused && m_framing.isIdle() && m_owed == 0 &&
        m_socket->state() == QAbstractSocket::ConnectedState)
        wait(Wait::Idle, m_limits.idleTimeoutMs);
}

void ConnectionGuard::onTimeout()
{
    const Wait what = m_wait;
    m_wait = Wait::None;
    switch (what) {
    case Wait::Head:
        if (m_framing.isIdle()) // nothing of a request has come
            m_socket->disconnectFromHost();
        else
            refuse(408, "Request not received in time");
        break;
    case Wait::Body:
        refuse(408, "Request not received in time");
        break;
    case Wait::Idle:
        if (m_framing.isIdle() && m_owed == 0)
            m_socket->disconnectFromHost();
        break;
    case Wait::None:
        break;
    }
}

void ConnectionGuard::onAnswerSent()
{
    m_owed = std::max(0, m_owed - 1);
    startIdleWait();
}

void ConnectionGuard::updatePressure()
{
    if (m_refused)
        return;
    const qint64 unsent = m_replies->unsentBytes();
    const int waiting = m_replies->waiting();
    if (!m_paused && (unsent > m_limits.maxUnsentBytes || waiting >= m_limits.maxWaitingAnswers))
        pause();
    else if (m_paused && unsent <= m_limits.maxUnsentBytes / 2 && waiting <= m_limits.maxWaitingAnswers / 2)
        resume();
}

void ConnectionGuard::pause()
{
    m_paused = true;
    // Midway through a request the server holds its own transaction and reads
    // on to the request's end (its deadline still holds); the rest is hidden
    // once that request is taken.
    if (!m_socket->isTransactionStarted())
        hide();
}

void ConnectionGuard::hide()
{
    takeNewBytes();
    if (m_refused)
        return;
    if (!m_hiding) {
        m_socket->startTransaction();
        m_hiding = true;
        // The socket stops taking bytes from the system once this much waits
        // unread, and the client's sending stalls.
        m_socket->setReadBufferSize(pausedReadBufferBytes);
    }
    if (m_socket->bytesAvailable() > 0)
        m_socket->read(m_socket->bytesAvailable()); // kept in the buffer until the rollback
    m_ahead = 0;
    m_serverReads = false;
}

void ConnectionGuard::resume()
{
    m_paused = false;
    m_socket->setReadBufferSize(0);
    if (m_hiding) {
        m_socket->rollbackTransaction();
        m_hiding = false;
        m_ahead = m_socket->bytesAvailable(); // all seen already
        m_serverReads = false;
    }
    // The server reads only when told that there is something to read.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}

void ConnectionGuard::refuse(int status, const QByteArray &message)
{
    if (m_refused)
        return;
    m_refused = true;
    m_framing.stop();
    m_wait = Wait::None;
    m_timer.stop();
    m_paused = false;
    m_hiding = false;
    m_socket->setReadBufferSize(0);
    // The server must not parse this connection any further.
    if (m_httpServer)
        disconnect(m_socket, nullptr, m_httpServer, nullptr);
    // Bytes read so far are no longer kept for the server's parser.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    returnBodyBytes();
    // After the answers already owed, in their order.
    m_replies->finish(HttpSyntax::refusal(status, message));
    m_socket->flush();
}
