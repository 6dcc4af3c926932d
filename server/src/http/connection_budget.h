#pragma once

#include <QHash>
#include <QHostAddress>

// What all connections together may hold: how many are open, in all and from
// one client address, and how many body bytes of unfinished requests they
// buffer (the HTTP server keeps a request whole until it is complete).
class ConnectionBudget
{
public:
    ConnectionBudget(int maxConnections, int maxPerAddress, qint64 maxBodyBytes);

    // Counts a new connection, unless the caps are reached.
    bool admit(const QHostAddress &address);
    void release(const QHostAddress &address);

    // Takes `bytes` more of unfinished bodies, unless that passes the cap.
    bool takeBodyBytes(qint64 bytes);
    void returnBodyBytes(qint64 bytes);

    int openConnections() const { return m_open; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    static QHostAddress normalised(const QHostAddress &address);

    int m_maxConnections;
    int m_maxPerAddress;
    qint64 m_maxBodyBytes;
    int m_open = 0;
    qint64 m_bodyBytes = 0;
    QHash<QHostAddress, int> m_perAddress;
};
