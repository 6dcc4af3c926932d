/*
 * Holds the HTTP/1.x text helpers used while framing requests and writing answers. Checks cover
 * request lines, token characters, header field values and numeric lengths. Other helpers find
 * where a head ends and build response heads and JSON refusals. A last one half-closes a socket's
 * sending side. With partial set, a check accepts a prefix that could still grow into a valid
 * line.
 */
#include "http/http_syntax.h"

#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpSocket>

#include <cctype>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace HttpSyntax {

namespace {

// With partial, "HTTP/1" passes because a known version starts with it; without, only exactly
// "HTTP/1.1" or "HTTP/1.0" does.
bool isVersion(QByteArrayView v, bool partial)
{
    for (QByteArrayView known : {QByteArrayView("HTTP/1.1"), QByteArrayView("HTTP/1.0")}) {
        if (partial ? known.startsWith(v) : known == v)
            return true;
    }
    return false;
}

// The status's name as Qt spells it, with blanks between the words: "Not Found".
QByteArray reasonPhrase(int status)
{
    // The key is the enum's identifier: 404 gives "NotFound", and a space before each later
    // capital makes "Not Found".
    const char *key = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
    if (!key)
        return "Unknown";
    if (qstrcmp(key, "Ok") == 0)
        return "OK";
    QByteArray phrase;
    for (const char *c = key; *c; ++c) {
        if (c != key && std::isupper(uchar(*c)))
            phrase += ' ';
        phrase += *c;
    }
    return phrase;
}

} // namespace

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isRequestLine(QByteArrayView line, bool partial)
{
    // A trailing CR means only the LF is missing, so the rest must already be a complete, valid
    // line.
    if (partial && line.endsWith('\r'))
        return isRequestLine(line.chopped(1), false);
    qsizetype i = 0;
    while (i < line.size() && line[i] >= 'A' && line[i] <= 'Z')
        ++i;
    if (i > 10)
        return false;
    // Example: "GET" with partial gives i == size and returns true; "GE /" stops at i = 2 and
    // fails the three-letter minimum.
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

bool isFieldValue(QByteArrayView value)
{
    for (char c : value) {
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
            return false;
    }
    return true;
}

qint64 parseLength(QByteArrayView text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    bool ok = false;
    // The loop below rejects signs and blanks that toLongLong would accept, so "+5" or " 5" gives
    // -1, as do hex digits outside base 16.
    const qint64 n = QByteArray(text.data(), text.size()).toLongLong(&ok, base);
    for (char c : text) {
        if (!(std::isdigit(uchar(c)) || (base == 16 && std::isxdigit(uchar(c)))))
            return -1;
    }
    return ok ? n : -1;
}

qsizetype headEnd(QByteArrayView head, qsizetype from)
{
    // A head ends at an empty line, LF LF or LF CR LF; for "GET / HTTP/1.1\r\n\r\n" the LF at 15
    // is followed by CR LF, returning 18, just past the head.
    for (qsizetype lf = head.indexOf('\n', from); lf >= 0; lf = head.indexOf('\n', lf + 1)) {
        if (lf + 1 < head.size() && head[lf + 1] == '\n')
            return lf + 2;
        if (lf + 2 < head.size() && head[lf + 1] == '\r' && head[lf + 2] == '\n')
            return lf + 3;
    }
    return -1;
}

QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers, qint64 contentLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    // Content-Length comes last, followed by the blank line that ends the head.
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
    return out;
}

QByteArray refusal(int status, const QByteArray &message)
{
    const QByteArray body =
        R"({"status":false,"code":)" + QByteArray::number(status) + R"(,"message":")" + message + "\"}";
    // Connection: close tells the client no further answers follow on this connection.
    return responseHead(status,
                        {{"Content-Type", "application/json; charset=utf-8"}, {"Connection", "close"}},
                        body.size()) +
           body;
}

void shutdownWrite(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    // A descriptor below zero means the socket is not open, and nothing is shut down.
    if (fd < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(fd), SD_SEND);
#else
    ::shutdown(int(fd), SHUT_WR);
#endif
}

} // namespace HttpSyntax
