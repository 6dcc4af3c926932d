/*
 * Maps the three check-in routes, all needing a session, onto CheckinService and shapes its
 * results as app replies. The status and check-in replies are built as QJsonObjects. The settings
 * reply is written as raw JSON text so the rule keys keep their listed order. After a successful
 * check-in the balance is read back from CreditLedger, so the reply shows the total after the
 * credit.
 */
#include "checkin/checkin_routes.h"

#include "accounts/credit_ledger.h"
#include "checkin/checkin_service.h"

#include <QJsonArray>

CheckinRoutes::CheckinRoutes(CheckinService &service, CreditLedger &credits)
    : m_service(service), m_credits(credits)
{
}

void CheckinRoutes::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/api/check-in/status"), Access::Session,
               [this](const ApiRequest &, const RequestContext &c) { return status(c); });
    router.add("GET", QStringLiteral("/api/check-in/settings"), Access::Session,
               [this](const ApiRequest &, const RequestContext &) { return settings(); });
    router.add("POST", QStringLiteral("/api/check-in"), Access::Session,
               [this](const ApiRequest &, const RequestContext &c) { return checkIn(c); });
}

ApiReply CheckinRoutes::status(const RequestContext &context) const
{
    const CheckinService::Status s = m_service.status(context.userId);
    return ApiReply::ok(QJsonObject{
        {QStringLiteral("today_checked"), s.todayChecked},
        {QStringLiteral("continuous_days"), s.continuousDays},
        {QStringLiteral("max_continuous_days"), s.maxContinuousDays},
        {QStringLiteral("month_records"), QJsonArray::fromStringList(s.monthRecords)},
        {QStringLiteral("total_points"), s.totalPoints},
    });
}

ApiReply CheckinRoutes::settings() const
{
    // The app lists the rules in the order of the object's keys, which a
    // QJsonObject would sort as text ("15" before "3"); written by hand.
    QByteArray rules;
    // For the rules {3,5}, {7,15}, {15,30}, {30,60} this yields "3":5,"7":15,"15":30,"30":60, with
    // commas only between entries.
    for (const auto &[days, extra] : CheckinService::streakRules()) {
        if (!rules.isEmpty())
            rules += ',';
        rules += '"' + QByteArray::number(days) + "\":" + QByteArray::number(extra);
    }
    // Because the body is written by hand, the status, code and message envelope is spelled out in
    // the same string, around daily_points and continuous_rule.
    return ApiReply::rawJson(200, R"({"status":true,"code":0,"message":"success","data":{"daily_points":)" +
                                      QByteArray::number(CheckinService::dailyPoints) +
                                      R"(,"continuous_rule":{)" + rules + "}}}");
}

ApiReply CheckinRoutes::checkIn(const RequestContext &context) const
{
    const CheckinService::Result r = m_service.checkIn(context.userId);
    if (r.alreadyChecked) {
        // The app recognises a repeat by this exact text, whatever its language.
        return ApiReply::fail(403, QStringLiteral("今日已签到"), 403);
    }
    // "points" is the day's total of daily and bonus points. "integral" falls back to 0 when the
    // ledger has no balance for the user.
    return ApiReply::ok(
        QJsonObject{
            {QStringLiteral("points"), r.dailyPoints + r.bonusPoints},
            {QStringLiteral("daily_points"), r.dailyPoints},
            {QStringLiteral("bonus_points"), r.bonusPoints},
            {QStringLiteral("continuous_days"), r.continuousDays},
            {QStringLiteral("integral"), m_credits.balance(context.userId).value_or(0)},
        },
        Language::pick(context.language, QStringLiteral("签到成功"), QStringLiteral("Check-in successful")));
}
