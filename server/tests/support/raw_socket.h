#pragma once

#include <QByteArray>
#include <QList>

// Sends raw bytes to 127.0.0.1:port and collects what comes back until the
// server closes the connection or `waitMs` pass, running the event loop.
struct RawExchange
{
    QByteArray received;
    bool closedByServer = false;
};

RawExchange rawExchange(quint16 port, const QByteArray &bytes, int waitMs = 5000);

// Sends `head`, then `piece` over and over until `total` bytes of it are out
// or the server answers; writes only as fast as the socket drains. Then
// collects the answer as rawExchange does.
struct RawUpload
{
    QByteArray received;
    bool closedByServer = false;
    qint64 sent = 0; // bytes of the pieces handed to the socket
};

RawUpload rawUpload(quint16 port, const QByteArray &head, const QByteArray &piece, qint64 total,
                    int waitMs = 10000);

// One response of a raw exchange: its status, head and body.
struct RawResponse
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Splits what a connection received into whole responses, framed by their
// Content-Length; a response cut short at the end is left out.
QList<RawResponse> splitResponses(const QByteArray &stream);
