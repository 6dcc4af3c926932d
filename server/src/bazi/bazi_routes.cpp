/*
 * Serves the chart endpoint. It validates the birth data and computes and formats the chart, then
 * charges the user and stores the chart inside one database transaction. The chart is computed
 * before any charge, so a request that fails parsing or validation costs nothing. The reply
 * carries the new chart's id and the user's balance after the charge.
 */
#include "bazi/bazi_routes.h"

#include "accounts/credit_ledger.h"
#include "bazi/bazi_calculator.h"
#include "bazi/chart_formatter.h"
#include "bazi/chart_store.h"
#include "core/database.h"
#include "http/json_body.h"

BaziRoutes::BaziRoutes(Database &db, const BaziCalculator &calculator, ChartStore &charts,
                       CreditLedger &credits)
    : m_db(db), m_calculator(calculator), m_charts(charts), m_credits(credits)
{
}

void BaziRoutes::registerRoutes(Router &router)
{
    // The route is registered with session access, so analyse takes the user from context.userId.
    router.add("POST", QStringLiteral("/api/bazi/analysis"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return analyse(r, c); });
}

ApiReply BaziRoutes::analyse(const ApiRequest &request, const RequestContext &context) const
{
    const Lang lang = context.language;
    const JsonBody body = JsonBody::parse(request, lang);
    if (body.error)
        return *body.error;
    FieldReader fields(body.object, lang);
    ChartInput input;
    input.name = fields.requiredString(QStringLiteral("name"), 50);
    const QString date = fields.requiredString(QStringLiteral("birth_date"), 10);
    const QString time = fields.requiredString(QStringLiteral("birth_time"), 5);
    input.city = fields.optionalString(QStringLiteral("city"), 100);
    const auto sex = fields.requiredInteger(QStringLiteral("sex"), 0, 1);
    const auto world = fields.optionalInteger(QStringLiteral("world"), 1, 2);
    // phone and language are read, but their values are not used.
    fields.optionalString(QStringLiteral("phone"), 32);
    fields.optionalString(QStringLiteral("language"), 10);
    if (!fields.ok())
        return fields.error();

    input.birthDate = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    input.birthTime = QTime::fromString(time, QStringLiteral("HH:mm"));
    // Example: "1899-12-31" parses but is refused by the year range.
    if (!input.birthDate.isValid() || input.birthDate.year() < 1900 || input.birthDate.year() > 2100)
        return ApiReply::fail(
            422, Language::pick(lang, QStringLiteral("出生日期无效（格式 yyyy-MM-dd，1900 至 2100 年）"),
                                QStringLiteral("Invalid birth_date (yyyy-MM-dd, 1900 to 2100)")));
    if (!input.birthTime.isValid())
        return ApiReply::fail(422, Language::pick(lang, QStringLiteral("出生时间无效（格式 HH:mm）"),
                                                  QStringLiteral("Invalid birth_time (HH:mm)")));
    input.male = *sex == 1;
    input.world = int(world.value_or(2));

    QJsonObject result =
        ChartFormatter::format(input, m_calculator.calculate(input.birthDate, input.birthTime), lang);

    Transaction tx(m_db);
    // A failed charge returns before anything is stored or committed.
    if (!m_credits.charge(context.userId, CreditLedger::chartCost))
        return CreditLedger::insufficient(lang);
    const qint64 id = m_charts.add(context.userId, result);
    // ChartStore::add returns 0 when the insert fails; either that or a failed commit gives a 500.
    if (id == 0 || !tx.commit())
        return ApiReply::fail(500, QStringLiteral("Could not store the chart"));
    result.insert(QStringLiteral("id"), id);
    // The same id goes under two keys.
    result.insert(QStringLiteral("bazi_id"), id);
    // The balance is read after the commit, so it includes this chart's charge; it is 0 if no
    // balance is found.
    result.insert(QStringLiteral("integral"), m_credits.balance(context.userId).value_or(0));
    return ApiReply::ok(result);
}
