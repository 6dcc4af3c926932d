/*
 * Gives the check-in tests one fixture and the reply builders they share. Each builder uses the
 * server's code/message/data shape, and the settings builder writes raw bytes so that key order
 * survives.
 */
#pragma once

#include "unit/api/api_fixture.h"
#include "utils/timing.h"

#include <QJsonArray>
#include <QJsonDocument>

// A signed-in user's world for the check-in tests: the fake backend, a saved session
// token, and waits shrunk a hundredfold.
struct CheckInFixture : ApiFixture
{
    static inline const QString token = QStringLiteral("sess-checkin-1");

    CheckInFixture()
    {
        // Stored under ApiTokenManager::storageKey; the no-session test clears these entries to
        // drop it again.
        credentials.entries.insert(ApiTokenManager::storageKey, token);
        // 0.01 turns the 10 s check-in limit into 100 ms and the 3 s overlay into 30 ms.
        Timing::setScale(0.01);
    }
    ~CheckInFixture() { Timing::setScale(1.0); }

    // Success envelope with code 0 and message "success", sent as HTTP 200 unless a test passes
    // another code or status.
    static FakeReply envelope(const QJsonObject &data, int code = 0, int status = 200)
    {
        return FakeReply::json({{QStringLiteral("code"), code},
                                {QStringLiteral("message"), QStringLiteral("success")},
                                {QStringLiteral("data"), data}},
                               status);
    }
    static FakeReply failure(int code, const QString &message, int status)
    {
        return FakeReply::json({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}},
                               status);
    }
    // max_continuous_days is always days + 2 and total_points 40, e.g. status(true, 3) reports 3
    // and 5.
    static QJsonObject status(bool today, int days, const QStringList &records = {})
    {
        return {{QStringLiteral("today_checked"), today},
                {QStringLiteral("continuous_days"), days},
                {QStringLiteral("max_continuous_days"), days + 2},
                {QStringLiteral("month_records"), QJsonArray::fromStringList(records)},
                {QStringLiteral("total_points"), 40}};
    }
    // Settings as the server writes them: rule keys in its own order.
    static FakeReply settingsReply(const QByteArray &rules = R"({"7":15,"3":5})", int daily = 10)
    {
        FakeReply reply;
        reply.body = R"({"code":0,"message":"success","data":{"daily_points":)" + QByteArray::number(daily) +
                     R"(,"continuous_rule":)" + rules + "}}";
        reply.headers = {{"Content-Type", "application/json"}};
        return reply;
    }
};
