#include "http/connection_guard.h"

#include "http/connection_budget.h"
#include "http/http_syntax.h"
#include "http/reply_queue.h"

#include <QTcpSocket>

#include <algorithm>

using namespace HttpSyntax;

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

void ConnectionGuard::releaseBudget()
{
    if (m_budget && m_bodyBytes > 0)
        m_budget->returnBodyBytes(m_bodyBytes);
    m_bodyBytes = 0;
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
    if (m_phase == Phase::Refused) {
        m_socket->readAll(); // discard whatever still arrives
        return;
    }
    takeNewBytes();
    if (m_phase == Phase::Refused)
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
    consume(QByteArrayView(data).sliced(seen));
}

void ConnectionGuard::consume(QByteArrayView data)
{
    while (!data.isEmpty() && m_phase != Phase::Refused) {
        switch (m_phase) {
        case Phase::Idle:
            // Blank lines before a request are allowed.
            while (!data.isEmpty() && (data.front() == '\r' || data.front() == '\n'))
                data = data.sliced(1);
            if (data.isEmpty())
                return;
            m_phase = Phase::Head;
            m_head.clear();
            m_lineEnd = -1;
            if (m_wait != Wait::Head)
                wait(Wait::Head, m_limits.headTimeoutMs);
            break;
        case Phase::Head:
            data = data.sliced(takeHead(data));
            break;
        case Phase::Body:
        case Phase::ChunkData: {
            const qsizetype n = qsizetype(std::min<qint64>(m_left, data.size()));
            if (m_phase == Phase::Body && !takeBodyBytes(n))
                return;
            m_left -= n;
            data = data.sliced(n);
            if (m_left == 0) {
                if (m_phase == Phase::Body) {
                    messageDone();
                } else {
                    m_phase = Phase::ChunkEnd;
                    m_line.clear();
                }
            }
            break;
        }
        case Phase::ChunkEnd: {
            const qsizetype n = std::min<qsizetype>(2 - m_line.size(), data.size());
            m_line.append(data.first(n));
            data = data.sliced(n);
            if (!QByteArrayView("\r\n").startsWith(m_line)) {
                refuse(400, "Malformed chunked body");
            } else if (m_line.size() == 2) {
                m_phase = Phase::ChunkSize;
                m_line.clear();
            }
            break;
        }
        case Phase::ChunkSize:
            takeChunkSize(data);
            break;
        case Phase::LastChunkEnd:
            takeLastChunkEnd(data);
            break;
        case Phase::Refused:
            return;
        }
    }
}

qsizetype ConnectionGuard::takeHead(QByteArrayView data)
{
    const qsizetype before = m_head.size();
    // One byte past the limit is enough to know that the head is too large.
    const qsizetype room = m_limits.maxHeadBytes + 1 - before;
    m_head.append(data.first(std::min(room, data.size())));

    if (m_lineEnd < 0) {
        m_lineEnd = m_head.indexOf('\n', before);
        QByteArrayView line = QByteArrayView(m_head).first(m_lineEnd >= 0 ? m_lineEnd : m_head.size());
        if (m_lineEnd >= 0 && line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxRequestLineBytes || !isRequestLine(line, m_lineEnd < 0)) {
            refuse(400, "Malformed HTTP request");
            return data.size();
        }
    }
    const qsizetype headSize = m_lineEnd < 0 ? -1 : headEnd(m_head, std::max(m_lineEnd, before - 2));
    if ((headSize < 0 ? m_head.size() : headSize) > m_limits.maxHeadBytes) {
        refuse(431, "Request headers too large");
        return data.size();
    }
    if (headSize < 0)
        return data.size();
    const qsizetype used = headSize - before;
    const QByteArray fieldLines = m_head.sliced(m_lineEnd + 1, headSize - m_lineEnd - 1);
    m_head.clear();
    m_head.squeeze();
    startBody(fieldLines);
    return used;
}

void ConnectionGuard::startBody(QByteArrayView fieldLines)
{
    int lengths = 0;
    int codings = 0;
    qint64 length = 0;
    QByteArray coding;
    for (;;) {
        const qsizetype lf = fieldLines.indexOf('\n');
        QByteArrayView line = fieldLines.first(lf);
        fieldLines = fieldLines.sliced(lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break; // the end of the head
        const qsizetype colon = line.indexOf(':');
        bool nameOk = colon > 0;
        for (qsizetype i = 0; nameOk && i < colon; ++i)
            nameOk = isTokenChar(line[i]);
        const QByteArrayView value = nameOk ? line.sliced(colon + 1).trimmed() : QByteArrayView();
        // A line starting with a blank (an obsolete folded line) fails the name test too.
        if (!nameOk || !isFieldValue(value)) {
            refuse(400, "Malformed header");
            return;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        if (name == "content-length") {
            ++lengths;
            length = parseLength(value, 10, 18);
            if (length < 0) {
                refuse(400, "Invalid Content-Length");
                return;
            }
        } else if (name == "transfer-encoding") {
            ++codings;
            coding = value.toByteArray().toLower();
        }
    }
    // Two framings, or two lengths, could be read differently by something in between.
    if (lengths > 1 || codings > 1 || (lengths && codings)) {
        refuse(400, "Ambiguous message length");
        return;
    }
    m_bodyDeadline.setRemainingTime(m_limits.bodyTimeoutMs);
    const int stall = std::min(m_limits.headTimeoutMs, m_limits.bodyTimeoutMs);
    if (codings) {
        if (coding != "chunked") {
            refuse(501, "Unsupported transfer coding");
            return;
        }
        m_phase = Phase::ChunkSize;
        m_line.clear();
        wait(Wait::Body, stall);
        return;
    }
    if (length > m_limits.bodyLimit) {
        refuse(413, "Request body too large");
        return;
    }
    if (length == 0) {
        messageDone();
        return;
    }
    m_phase = Phase::Body;
    m_left = length;
    wait(Wait::Body, stall);
}

bool ConnectionGuard::takeBodyBytes(qint64 bytes)
{
    if (m_budget && !m_budget->takeBodyBytes(bytes)) {
        refuse(503, "Server busy, try again later");
        return false;
    }
    m_bodyBytes += bytes;
    return true;
}

ConnectionGuard::Line ConnectionGuard::takeLine(QByteArrayView &data, qsizetype maxBytes)
{
    const qsizetype lf = data.indexOf('\n');
    const qsizetype n = lf < 0 ? data.size() : lf + 1;
    if (m_line.size() + n > maxBytes + 2)
        return Line::Bad;
    m_line.append(data.first(n));
    data = data.sliced(n);
    if (lf < 0)
        return Line::Partial;
    if (!m_line.endsWith("\r\n"))
        return Line::Bad;
    m_line.chop(2);
    return Line::Complete;
}

void ConnectionGuard::takeChunkSize(QByteArrayView &data)
{
    const Line line = takeLine(data, maxChunkLineBytes);
    if (line == Line::Partial)
        return;
    // Chunk extensions after ";" are allowed and ignored.
    const qsizetype semicolon = m_line.indexOf(';');
    const QByteArrayView digits = QByteArrayView(m_line).first(semicolon >= 0 ? semicolon : m_line.size());
    const qint64 size = line == Line::Bad ? -1 : parseLength(digits.trimmed(), 16, 15);
    if (size < 0) {
        refuse(400, "Malformed chunked body");
        return;
    }
    m_line.clear();
    if (size == 0) {
        m_phase = Phase::LastChunkEnd;
        return;
    }
    // Refused on the announcement, before the chunk itself is read.
    if (m_bodyBytes + size > m_limits.bodyLimit) {
        refuse(413, "Request body too large");
        return;
    }
    if (!takeBodyBytes(size))
        return;
    m_phase = Phase::ChunkData;
    m_left = size;
}

void ConnectionGuard::takeLastChunkEnd(QByteArrayView &data)
{
    const Line line = takeLine(data, 0);
    if (line == Line::Bad) {
        refuse(400, "Trailers are not supported");
        return;
    }
    if (line == Line::Complete)
        messageDone();
}

void ConnectionGuard::messageDone()
{
    m_phase = Phase::Idle;
    m_timer.stop();
    m_wait = Wait::None;
    if (m_budget && m_bodyBytes > 0)
        m_budget->returnBodyBytes(m_bodyBytes);
    m_bodyBytes = 0;
}

void ConnectionGuard::wait(Wait what, int ms)
{
    m_wait = what;
    m_timer.start(std::max(0, ms));
}

void ConnectionGuard::startIdleWait()
{
    if (m_phase == Phase::Idle && m_owed == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        wait(Wait::Idle, m_limits.idleTimeoutMs);
}

void ConnectionGuard::onTimeout()
{
    const Wait what = m_wait;
    m_wait = Wait::None;
    switch (what) {
    case Wait::Head:
        if (m_phase == Phase::Idle) // nothing of a request has come
            m_socket->disconnectFromHost();
        else
            refuse(408, "Request not received in time");
        break;
    case Wait::Body:
        refuse(408, "Request not received in time");
        break;
    case Wait::Idle:
        if (m_phase == Phase::Idle && m_owed == 0)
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
    if (m_phase == Phase::Refused)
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
    // The socket stops taking bytes from the system once this much waits unread,
    // and the client's sending stalls.
    m_socket->setReadBufferSize(pausedReadBufferBytes);
    // Midway through a request the server holds its own transaction; the rest
    // is hidden once that request is taken.
    if (!m_socket->isTransactionStarted())
        hide();
}

void ConnectionGuard::hide()
{
    takeNewBytes();
    if (m_phase == Phase::Refused)
        return;
    if (!m_hiding) {
        m_socket->startTransaction();
        m_hiding = true;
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
    m_phase = Phase::Refused;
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
    m_head.clear();
    m_line.clear();
    if (m_budget && m_bodyBytes > 0)
        m_budget->returnBodyBytes(m_bodyBytes);
    m_bodyBytes = 0;
    // After the answers already owed, in their order.
    m_replies->finish(refusal(status, message));
    m_socket->flush();
}
