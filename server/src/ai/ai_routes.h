/*
 * Declares the HTTP handlers for submitting AI work, polling its status, listing a request's
 * product recommendations and serving product pages, and registerRoutes attaches them to a Router.
 * Deps holds references, so every service it names must outlive the AiRoutes object.
 */
#pragma once

#include "http/router.h"

#include <functional>

class AiTaskStore;
class ChartStore;
class CreditLedger;
class Database;
class ServerClock;
struct ProcessingTimes;
struct PublicAddress;

// "/ai/submit", "/ai/status/<id>", the product recommendations of a request
// and the product pages they link to.
class AiRoutes
{
public:
    struct Deps
    {
        Database &db;
        ServerClock &clock;
        ProcessingTimes &times;
        CreditLedger &credits;
        ChartStore &charts;
        AiTaskStore &tasks;
        const PublicAddress &address;
        std::function<QStringList()> productImages;
    };

    explicit AiRoutes(Deps deps);

    void registerRoutes(Router &router);

private:
    ApiReply submit(const ApiRequest &request, const RequestContext &context);
    ApiReply status(const ApiRequest &request, const RequestContext &context);
    ApiReply recommendations(const ApiRequest &request, const RequestContext &context) const;
    ApiReply productPage(const ApiRequest &request, const RequestContext &context) const;

    // Taken from the constructor argument; only the references are kept, so the services
    // themselves are shared with the caller.
    Deps m;
};
