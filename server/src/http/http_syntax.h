#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

class QTcpSocket;

// The pieces of HTTP/1.1 syntax the connection layer checks and writes itself.
namespace HttpSyntax {

bool isTokenChar(char c);
// Whether `line` (without its CRLF) is a request line "METHOD target HTTP/1.x";
// with `partial`, whether it can still become one as more bytes arrive.
bool isRequestLine(QByteArrayView line, bool partial);
// Field values may hold visible characters, blanks and tabs, nothing else below 0x20.
bool isFieldValue(QByteArrayView value);
// Digits only, as the header's whole value; -1 otherwise.
qint64 parseLength(QByteArrayView text, int base, int maxDigits);
// Where the head ends: after the first empty line (CRLF or LF alone) that
// follows a LF at or after `from`; -1 while it has not arrived.
qsizetype headEnd(QByteArrayView head, qsizetype from);

// "HTTP/1.1 <status> <reason>\r\n", the headers, Content-Length and the blank line.
QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                        qint64 contentLength);
// A whole JSON refusal {"status":false,"code","message"} that closes the connection.
QByteArray refusal(int status, const QByteArray &message);

// Stop sending but keep reading: closing a socket with unread input makes the
// system reset the connection, and the client could lose the answer.
void shutdownWrite(QTcpSocket *socket);

} // namespace HttpSyntax
