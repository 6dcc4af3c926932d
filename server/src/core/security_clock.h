#pragma once

#include "core/server_clock.h"

// Time for token and session expiry and signature freshness: the real clock.
// Only the test hooks move it, and separately from the business clock, so a
// test of the calendar never locks the app out.
class SecurityClock
{
public:
    qint64 nowMs() const { return ServerClock::realNowMs() + m_offsetMs; }
    void advance(qint64 ms) { m_offsetMs += ms; }
    void reset() { m_offsetMs = 0; }
    qint64 offsetMs() const { return m_offsetMs; }

private:
    qint64 m_offsetMs = 0;
};
