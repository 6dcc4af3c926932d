/*
 * Declares the holder of the chart route, which keeps the database, calculator, chart store and
 * credit ledger by reference, so all four must outlive it.
 */
#pragma once

#include "http/router.h"

class BaziCalculator;
class ChartStore;
class CreditLedger;
class Database;

// "/bazi/analysis": computes a chart from birth data, for a price.
class BaziRoutes
{
public:
    BaziRoutes(Database &db, const BaziCalculator &calculator, ChartStore &charts, CreditLedger &credits);

    void registerRoutes(Router &router);

private:
    ApiReply analyse(const ApiRequest &request, const RequestContext &context) const;

    Database &m_db;
    const BaziCalculator &m_calculator;
    ChartStore &m_charts;
    CreditLedger &m_credits;
};
