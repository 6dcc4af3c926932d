/*
 * Declares the check-in routes, which hold references to the check-in service and the credit
 * ledger, so both must outlive this object; registerRoutes binds its handlers to a Router.
 */
#pragma once

#include "http/router.h"

class CheckinService;
class CreditLedger;

// "/check-in", "/check-in/status" and "/check-in/settings".
class CheckinRoutes
{
public:
    CheckinRoutes(CheckinService &service, CreditLedger &credits);

    void registerRoutes(Router &router);

private:
    ApiReply status(const RequestContext &context) const;
    ApiReply settings() const;
    ApiReply checkIn(const RequestContext &context) const;

    CheckinService &m_service;
    CreditLedger &m_credits;
};
