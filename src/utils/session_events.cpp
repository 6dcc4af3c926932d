#include "utils/session_events.h"

SessionEvents &SessionEvents::instance()
{
    static SessionEvents events;
    return events;
}
