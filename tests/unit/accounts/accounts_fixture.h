#pragma once

#include "../api/api_fixture.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "utils/timing.h"

#include <QJsonObject>
#include <memory>

// A test case of the account screens: the backend fake (IP echo and token endpoint
// served), the language holder, a session holder whose start-up load has ended, and
// waits shrunk a thousandfold. The navigator is the context's recording fake.
struct AccountsFixture : ApiFixture
{
    std::unique_ptr<LocaleProvider> locale;
    std::unique_ptr<UserProvider> user;

    AccountsFixture()
    {
        Timing::setScale(0.001);
        backend.serveIp(QStringLiteral("203.0.113.7"));
        backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
        locale = std::make_unique<LocaleProvider>(*ctx.preferences);
        user = std::make_unique<UserProvider>(nullptr);
        runTask(user->initializeAuth());
    }
    ~AccountsFixture() { Timing::setScale(1); }

    FakeNavigator &nav() { return ctx.navigator; }

    static FakeReply okReply(const QJsonValue &data)
    {
        return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), data}});
    }
    // An answer the transport rejects (no valid HTTP status): a network-type failure that,
    // unlike a dropped connection, Qt does not silently send again.
    static FakeReply dropped() { return FakeReply::text({}, 0); }
    // A successful login of "Lin" with 10 credits; the refresh that follows reports 12.
    void scriptLoginSuccess()
    {
        backend.script(
            "POST", QStringLiteral("/api/auth/login"),
            okReply(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("sess-1")},
                                {QStringLiteral("user"),
                                 QJsonObject{{QStringLiteral("username"), QStringLiteral("Lin")},
                                             {QStringLiteral("email"), QStringLiteral("lin@example.com")},
                                             {QStringLiteral("integral"), 10}}}}));
        backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                           okReply(QJsonObject{{QStringLiteral("integral"), 12}}));
    }
};
