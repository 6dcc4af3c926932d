/*
 * Counts open connections, in all and per normalised client address, and the body bytes held by
 * unfinished requests, refusing anything past the caps given at construction. Each successful
 * admit is matched by one release for the same address.
 */
#include "http/connection_budget.h"

ConnectionBudget::ConnectionBudget(int maxConnections, int maxPerAddress, qint64 maxBodyBytes)
    : m_maxConnections(maxConnections), m_maxPerAddress(maxPerAddress), m_maxBodyBytes(maxBodyBytes)
{
}

QHostAddress ConnectionBudget::normalised(const QHostAddress &address)
{
    // A client seen over IPv6 as ::ffff:a.b.c.d is the same client as a.b.c.d.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

bool ConnectionBudget::admit(const QHostAddress &address)
{
    // operator[] inserts a zero count for an unseen address; on refusal that fresh entry is
    // removed again, so turned-away clients leave nothing in the map.
    int &count = m_perAddress[normalised(address)];
    if (m_open >= m_maxConnections || count >= m_maxPerAddress) {
        if (count == 0)
            m_perAddress.remove(normalised(address));
        return false;
    }
    ++count;
    ++m_open;
    return true;
}

void ConnectionBudget::release(const QHostAddress &address)
{
    const auto it = m_perAddress.find(normalised(address));
    if (it == m_perAddress.end())
        return;
    --m_open;
    if (--it.value() <= 0)
        m_perAddress.erase(it);
}

bool ConnectionBudget::takeBodyBytes(qint64 bytes)
{
    if (m_bodyBytes + bytes > m_maxBodyBytes)
        return false;
    m_bodyBytes += bytes;
    return true;
}

void ConnectionBudget::returnBodyBytes(qint64 bytes)
{
    // Clamped at zero, so returning more than was taken cannot drive the total negative.
    m_bodyBytes = std::max<qint64>(0, m_bodyBytes - bytes);
}
