#include "http/connection_guard.h"

#include <QTcpSocket>

#include <algorithm>
#include <cctype>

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

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isVersion(QByteArrayView v, bool partial)
{
    for (QByteArrayView known : {QByteArrayView("HTTP/1.1"), QByteArrayView("HTTP/1.0")}) {
        if (partial ? known.startsWith(v) : known == v)
            return true;
    }
    return false;
}

// Whether `line` (without its CRLF) is a request line "METHOD target HTTP/1.x";
// with `partial`, whether it can still become one as more bytes arrive.
bool isRequestLine(QByteArrayView line, bool partial)
{
    if (partial && line.endsWith('\r'))
        return isRequestLine(line.chopped(1), false);
    qsizetype i = 0;
    while (i < line.size() && line[i] >= 'A' && line[i] <= 'Z')
        ++i;
    if (i > 10)
        return false;
    if (i == line.size())
        return partial;
    if (i < 3 || line[i] != ' ')
        return false;
    const qsizetype target = ++i;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7f)
        ++i;
    if (i == line.size())
        return partial;
    if (i == target || line[i] != ' ')
        return false;
    return isVersion(line.sliced(i + 1), partial);
}

// Field values may hold visible characters, blanks and tabs, nothing else below 0x20.
bool isFieldValue(QByteArrayView value)
{
    for (char c : value) {
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
            return false;
    }
    return true;
}

// Digits only, as the header's whole value; -1 otherwise.
qint64 parseLength(QByteArrayView text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    bool ok = false;
    const qint64 n = QByteArray(text.data(), text.size()).toLongLong(&ok, base);
    for (char c : text) {
        if (!(std::isdigit(uchar(c)) || (base == 16 && std::isxdigit(uchar(c)))))
            return -1;
    }
    return ok ? n : -1;
}

// Where the head ends: after the first empty line (CRLF or LF alone) that
// follows a LF at or after `from`; -1 while it has not arrived.
qsizetype headEnd(QByteArrayView head, qsizetype from)
{
    for (qsizetype lf = head.indexOf('\n', from); lf >= 0; lf = head.indexOf('\n', lf + 1)) {
        if (lf + 1 < head.size() && head[lf + 1] == '\n')
            return lf + 2;
        if (lf + 2 < head.size() && head[lf + 1] == '\r' && head[lf + 2] == '\n')
            return lf + 3;
    }
    return -1;
}

} // namespace

void ConnectionGuard::attach(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits)
{
    new ConnectionGuard(socket, httpServer, limits);
}

ConnectionGuard *ConnectionGuard::of(QTcpSocket *socket)
{
    return socket ? socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ConnectionGuard::requestTaken(QTcpSocket *socket)
{
    if (ConnectionGuard *guard = of(socket))
        ++guard->m_owed;
}

void ConnectionGuard::answered(QTcpSocket *socket)
{
    if (ConnectionGuard *guard = of(socket)) {
        guard->m_owed = std::max(0, guard->m_owed - 1);
        guard->startIdleWait();
    }
}

bool ConnectionGuard::isOpen(QTcpSocket *socket)
{
    const ConnectionGuard *guard = of(socket);
    return !guard || guard->m_phase != Phase::Refused;
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, QObject *httpServer, const ConnectionLimits &limits)
    : QObject(socket), m_socket(socket), m_httpServer(httpServer), m_limits(limits)
{
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimeout);
    // The first request's head must arrive in time, counted from the connection.
    wait(Wait::Head, m_limits.headTimeoutMs);
}

void ConnectionGuard::onReadyRead()
{
    if (m_phase == Phase::Refused) {
        m_socket->readAll(); // discard whatever still arrives
        return;
    }
    // The server reads everything that is available right after this slot, so
    // each call sees only new bytes.
    const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
    if (m_wait == Wait::Body && !data.isEmpty())
        wait(Wait::Body, m_limits.headTimeoutMs); // a body only needs to keep moving
    consume(data);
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
                refuse(400, "Bad Request", "Malformed chunked body");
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
            refuse(400, "Bad Request", "Malformed HTTP request");
            return data.size();
        }
    }
    const qsizetype headSize = m_lineEnd < 0 ? -1 : headEnd(m_head, std::max(m_lineEnd, before - 2));
    if ((headSize < 0 ? m_head.size() : headSize) > m_limits.maxHeadBytes) {
        refuse(431, "Request Header Fields Too Large", "Request headers too large");
        return data.size();
    }
    if (headSize < 0)
        return data.size();
    const qsizetype used = headSize - before;
    const QByteArray fieldLines = m_head.sliced(m_lineEnd + 1, headSize - m_lineEnd - 1);
    m_head.clear();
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
            refuse(400, "Bad Request", "Malformed header");
            return;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        if (name == "content-length") {
            ++lengths;
            length = parseLength(value, 10, 18);
            if (length < 0) {
                refuse(400, "Bad Request", "Invalid Content-Length");
                return;
            }
        } else if (name == "transfer-encoding") {
            ++codings;
            coding = value.toByteArray().toLower();
        }
    }
    // Two framings, or two lengths, could be read differently by something in between.
    if (lengths > 1 || codings > 1 || (lengths && codings)) {
        refuse(400, "Bad Request", "Ambiguous message length");
        return;
    }
    if (codings) {
        if (coding != "chunked") {
            refuse(501, "Not Implemented", "Unsupported transfer coding");
            return;
        }
        m_phase = Phase::ChunkSize;
        m_bodyBytes = 0;
        m_line.clear();
        wait(Wait::Body, m_limits.headTimeoutMs);
        return;
    }
    if (length > m_limits.bodyLimit) {
        refuse(413, "Payload Too Large", "Request body too large");
        return;
    }
    if (length == 0) {
        messageDone();
        return;
    }
    m_phase = Phase::Body;
    m_left = length;
    wait(Wait::Body, m_limits.headTimeoutMs);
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
        refuse(400, "Bad Request", "Malformed chunked body");
        return;
    }
    m_line.clear();
    if (size == 0) {
        m_phase = Phase::LastChunkEnd;
        return;
    }
    // Refused on the announcement, before the chunk itself is read.
    m_bodyBytes += size;
    if (m_bodyBytes > m_limits.bodyLimit) {
        refuse(413, "Payload Too Large", "Request body too large");
        return;
    }
    m_phase = Phase::ChunkData;
    m_left = size;
}

void ConnectionGuard::takeLastChunkEnd(QByteArrayView &data)
{
    const Line line = takeLine(data, 0);
    if (line == Line::Bad) {
        refuse(400, "Bad Request", "Trailers are not supported");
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
}

void ConnectionGuard::wait(Wait what, int ms)
{
    m_wait = what;
    m_timer.start(ms);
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
            refuse(408, "Request Timeout", "Request not received in time");
        break;
    case Wait::Body:
        refuse(408, "Request Timeout", "Request not received in time");
        break;
    case Wait::Idle:
        if (m_phase == Phase::Idle && m_owed == 0)
            m_socket->disconnectFromHost();
        break;
    case Wait::None:
        break;
    }
}

void ConnectionGuard::refuse(int status, const QByteArray &reason, const QByteArray &message)
{
    m_phase = Phase::Refused;
    m_wait = Wait::None;
    m_timer.stop();
    // The server must not parse this connection any further.
    if (m_httpServer)
        disconnect(m_socket, nullptr, m_httpServer, nullptr);
    // Bytes read so far are no longer kept for the server's parser.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_head.clear();
    m_line.clear();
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
