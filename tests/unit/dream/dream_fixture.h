/*
 * Shared setup for the dream tests: a signed-in user whose stored token is "sess-7", with a fixed
 * clock. DreamFixture adds helpers to fill and submit the dream form, open the result page for
 * task "t1", and list the request ids that were routed to the result page.
 */
#pragma once

#include "../accounts/accounts_fixture.h"
#include "pages/dream/dream_page_state.h"
#include "pages/dream/dream_result_page_state.h"
#include "utils/spawn.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace DreamPaths {
inline const QString chart = QStringLiteral("/api/bazi/analysis");
inline const QString dream = QStringLiteral("/api/dream/analyze");
inline const QString status = QStringLiteral("/api/dream/status/t1");
inline const QString dreamText = QStringLiteral("梦见在人很多的街上和陌生人吵架");
} // namespace DreamPaths

// An invalid literal gives an empty object, not a failure, so a typo in a reply shows up only as
// an odd reply.
inline QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }
inline FakeReply reply(const char *json) { return FakeReply::json(obj(json)); }

// A signed-in user (token "sess-7") on the dream road, at a fixed date.
struct DreamFixture : AccountsFixture
{
    DreamFixture()
    {
        credentials.entries.insert(ApiTokenManager::storageKey, QStringLiteral("sess-7"));
        ctx.clock.set(QDateTime(QDate(1990, 3, 7), QTime(8, 5)));
    }
    // Work left running on the session ends with the test case.
    ~DreamFixture() { endSessionWork(); }

    // Lists each requestId routed to "/dream-result", in order; an empty list means the result
    // page never opened.
    QStringList resultRequestIds() const
    {
        QStringList out;
        for (const auto &r : ctx.navigator.routes)
            if (r.route == QLatin1String("/dream-result"))
                out << r.argument.toMap().value(QStringLiteral("requestId")).toString();
        return out;
    }
    static void fill(DreamPageState &page)
    {
        page.setName(QStringLiteral("林"));
        page.setDream(DreamPaths::dreamText);
    }
    // A filled form submitted against the scripted replies.
    void submit()
    {
        DreamPageState page;
        fill(page);
        // The analysis task is awaited to its end, so the page must have left its analysing state.
        runTask(page._analyzeDream());
        QVERIFY(!page.analyzing());
    }
    std::unique_ptr<DreamResultPageState> openResult()
    {
        auto page = std::make_unique<DreamResultPageState>();
        // The requestId "t1" matches the last segment of DreamPaths::status, so the page's poll
        // hits the scripted status route.
        page->setArgument({{QStringLiteral("requestId"), QStringLiteral("t1")},
                           {QStringLiteral("dreamContent"), DreamPaths::dreamText},
                           {QStringLiteral("name"), QStringLiteral("林")}});
        page->start();
        return page;
    }
};
