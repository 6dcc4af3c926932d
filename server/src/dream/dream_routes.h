/*
 * Declares the dream endpoints and the services they use. Deps holds references only, so the
 * database, clock, times, ledger and both stores must outlive the DreamRoutes object whose methods
 * registerRoutes binds into the router's handlers.
 */
#pragma once

#include "http/router.h"

class ChartStore;
class CreditLedger;
class Database;
class DreamTaskStore;
class ServerClock;
struct ProcessingTimes;

// "/dream/analyze" and "/dream/status/<id>".
class DreamRoutes
{
public:
    struct Deps
    {
        Database &db;
        ServerClock &clock;
        ProcessingTimes &times;
        CreditLedger &credits;
        ChartStore &charts;
        DreamTaskStore &tasks;
    };

    explicit DreamRoutes(Deps deps);

    void registerRoutes(Router &router);

private:
    ApiReply analyse(const ApiRequest &request, const RequestContext &context);
    ApiReply status(const ApiRequest &request, const RequestContext &context);

    Deps m;
};
