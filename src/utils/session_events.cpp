/*
 * One process-wide instance holds two flags: starting arms expiry, ending disarms it, and
 * claimExpiry admits only the first refusal.
 */
#include "utils/session_events.h"

SessionEvents &SessionEvents::instance()
{
    static SessionEvents events;
    return events;
}

void SessionEvents::sessionStarted()
{
    m_active = true;
    m_refused = false;
}

void SessionEvents::sessionEnded()
{
    m_active = false;
}

bool SessionEvents::claimExpiry()
{
    if (!m_active)
        return false;
    m_active = false;
    m_refused = true;
    return true;
}
