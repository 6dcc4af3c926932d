#pragma once

#include <QByteArray>

// Sends raw bytes to 127.0.0.1:port and collects what comes back until the
// server closes the connection or `waitMs` pass, running the event loop.
struct RawExchange
{
    QByteArray received;
    bool closedByServer = false;
};

RawExchange rawExchange(quint16 port, const QByteArray &bytes, int waitMs = 5000);
