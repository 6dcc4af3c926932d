#pragma once

#include "http/router.h"

// The media host's speed probe ("/api/ping") and the IP echo at "/".
class BasicRoutes
{
public:
    void registerRoutes(Router &router);
};
