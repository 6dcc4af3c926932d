/*
 * Business time is the real clock plus a stored offset. setNow keeps the clock running from the
 * target; e.g. a target one hour ahead stores an offset of 3600000.
 */
#include "core/server_clock.h"

qint64 ServerClock::realNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 ServerClock::nowMs() const
{
    return realNowMs() + m_offsetMs;
}

QDateTime ServerClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QDate ServerClock::today() const
{
    return now().date();
}

void ServerClock::setNow(const QDateTime &target)
{
    m_offsetMs = target.toMSecsSinceEpoch() - realNowMs();
}

void ServerClock::advance(qint64 ms)
{
    m_offsetMs += ms;
}

void ServerClock::reset()
{
    m_offsetMs = 0;
}
