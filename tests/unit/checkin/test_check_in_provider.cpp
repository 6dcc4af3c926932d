/*
 * Drives CheckInProvider against the scripted fake backend from CheckInFixture and checks which
 * requests it sends, in what order, and what state and signals follow. Each test scripts replies
 * per method and path, then builds a provider and runs its coroutines to completion with runTask,
 * thrownText or thrownFailure. It then inspects the recorded requests, the getters, signal spies
 * and the fixture's log. Replies given with script are used in turn, as the three status rounds of
 * aFailedRefreshKeepsWhatWasKnown show, while setDefault answers every further request. Every test
 * creates the fixture before the provider.
 */
#include "check_in_fixture.h"
#include "providers/check_in_provider.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The three endpoints the provider talks to: the check-in itself is scripted as a POST, while
// status and settings are scripted as GETs.
const QString kCheckInPath = QStringLiteral("/api/check-in");
const QString kStatusPath = QStringLiteral("/api/check-in/status");
const QString kSettingsPath = QStringLiteral("/api/check-in/settings");
} // namespace

class CheckInProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutTokenNothingIsAsked()
    {
        CheckInFixture f;
        // Clearing the stored credentials leaves no token, so initialize and checkIn must both
        // return early without touching the backend.
        f.credentials.entries.clear();
        CheckInProvider provider(nullptr);
        QSignalSpy status(&provider, &CheckInProvider::statusChanged);
        QSignalSpy settings(&provider, &CheckInProvider::settingsChanged);

        runTask(provider.initialize(QStringLiteral("zh")));
        // Without a token, checkIn yields std::nullopt instead of throwing.
        QCOMPARE(runTask(provider.checkIn(QStringLiteral("zh"))), std::nullopt);
        // Nothing was learnt, so nothing is announced.
        QVERIFY(status.isEmpty());
        QVERIFY(settings.isEmpty());

        // No request at all may reach the backend, and every getter keeps its empty value.
        QVERIFY(f.backend.requests().isEmpty());
        QVERIFY(!provider.hasStatus());
        QVERIFY(!provider.hasSettings());
        QCOMPARE(provider.monthRecords(), QStringList());
    }

    void initializeFetchesStatusThenSettings()
    {
        CheckInFixture f;
        // Replies are scripted in the order the provider is expected to ask: a status that is
        // checked with a streak of 4, then settings with rules 7→15 and 3→5 and 10 daily points.
        f.backend.script(
            "GET", kStatusPath,
            CheckInFixture::envelope(CheckInFixture::status(true, 4, {QStringLiteral("2026-12-07")})));
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply(R"({"7":15,"3":5})", 10));
        CheckInProvider provider(nullptr);
        QSignalSpy status(&provider, &CheckInProvider::statusChanged);
        QSignalSpy settings(&provider, &CheckInProvider::settingsChanged);

        runTask(provider.initialize(QStringLiteral("en")));

        const QList<RecordedRequest> sent = f.backend.requests();
        // Exactly two requests go out, status first and settings second. The token travels as a
        // header, and the language argument becomes a query parameter.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).path, kStatusPath);
        QCOMPARE(sent.at(1).path, kSettingsPath);
        QCOMPARE(sent.at(0).header("X-API-TOKEN"), f.token.toUtf8());
        QCOMPARE(sent.at(1).queryValue(QStringLiteral("language")), QStringLiteral("en"));
        QVERIFY(!status.isEmpty());
        QVERIFY(!settings.isEmpty());

        QVERIFY(provider.todayChecked());
        QCOMPARE(provider.continuousDays(), 4);
        QCOMPARE(provider.maxContinuousDays(), 6);
        QCOMPARE(provider.monthRecords(), QStringList{QStringLiteral("2026-12-07")});
        QCOMPARE(provider.dailyPoints(), 10);
        // Rules keep the server's order (7 before 3) rather than a numeric sort, and each rule is
        // a map with days and points.
        const QVariantList rules = provider.rules();
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules.at(0).toMap().value(QStringLiteral("days")).toLongLong(), 7);
        QCOMPARE(rules.at(0).toMap().value(QStringLiteral("points")).toLongLong(), 15);
        QCOMPARE(rules.at(1).toMap().value(QStringLiteral("days")).toLongLong(), 3);
    }

    // A failed refresh says so and keeps what was known: a passing fault must not show
    // a streak of 0 days as if all were well. The next good refresh clears it.
    void aFailedRefreshKeepsWhatWasKnown()
    {
        CheckInFixture f;
        // Six replies cover three rounds of initialize: a good round, then a failed one (a 500
        // envelope for status, an HTML 502 page for settings), then a good one with a streak of 5.
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 4)));
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply());
        f.backend.script("GET", kStatusPath, CheckInFixture::failure(500, QStringLiteral("down"), 500));
        f.backend.script("GET", kSettingsPath, FakeReply::text("<html>proxy</html>", 502));
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 5)));
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply());
        CheckInProvider provider(nullptr);
        runTask(provider.initialize(QStringLiteral("en")));
        QVERIFY(provider.hasStatus() && provider.hasSettings());
        QVERIFY(!provider.refreshFailed());

        // The spy starts after the first good round, so both failed requests of the second round
        // must together produce a single change of the flag.
        QSignalSpy failed(&provider, &CheckInProvider::refreshFailedChanged);
        runTask(provider.initialize(QStringLiteral("en"))); // never raises
        QVERIFY(provider.refreshFailed());
        QCOMPARE(failed.size(), 1);
        // The old status and rules survive the failure: the streak stays at 4 and both rules
        // remain.
        QVERIFY(provider.hasStatus() && provider.hasSettings());
        QVERIFY(provider.todayChecked());
        QCOMPARE(provider.continuousDays(), 4);
        QCOMPARE(provider.rules().size(), 2);
        // Each failed request leaves its own line in the log.
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral("获取签到状态异常")));
        QVERIFY(log.contains(QStringLiteral("获取签到设置异常")));

        // The third round succeeds, which clears the flag and brings in the new streak of 5.
        runTask(provider.initialize(QStringLiteral("en")));
        QVERIFY(!provider.refreshFailed());
        QCOMPARE(provider.continuousDays(), 5);
    }

    // A refresh that brings what is already known re-evaluates no binding.
    void anUnchangedStatusIsNotAnnounced()
    {
        CheckInFixture f;
        // setDefault answers every status request with the same body, so the second refresh
        // receives data equal to the first.
        f.backend.setDefault("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(false, 3)));
        CheckInProvider provider(nullptr);
        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
        // The spy is attached only after the first refresh, so it sees nothing but the second,
        // unchanged one.
        QSignalSpy status(&provider, &CheckInProvider::statusChanged);
        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), 2);
        QVERIFY(status.isEmpty());
        QCOMPARE(provider.continuousDays(), 3);
    }

    void checkInRefreshesTheStatus()
    {
        CheckInFixture f;
        // The POST succeeds with a data object, which checkIn hands back as it is; one status GET
        // must then follow.
        f.backend.script("POST", kCheckInPath, CheckInFixture::envelope({{QStringLiteral("points"), 5}}));
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 1)));
        CheckInProvider provider(nullptr);
        QSignalSpy status(&provider, &CheckInProvider::statusChanged);
        QSignalSpy settings(&provider, &CheckInProvider::settingsChanged);

        const std::optional<QJsonObject> data = runTask(provider.checkIn(QStringLiteral("zh")));
        QCOMPARE(data, (QJsonObject{{QStringLiteral("points"), 5}}));
        QCOMPARE(f.backend.requests().size(), 2);
        QCOMPARE(f.backend.requests().at(1).path, kStatusPath);
        QVERIFY(provider.todayChecked());
        QVERIFY(!status.isEmpty());
        // A check-in refreshes only the status; settings are not asked for again.
        QVERIFY(settings.isEmpty());
    }

    void repeatedCheckInRefreshesAndRaises()
    {
        CheckInFixture f;
        // A 403 carrying the server's message surfaces as the fixed text already_checked_in, yet
        // the status is still refreshed afterwards.
        f.backend.script("POST", kCheckInPath,
                         CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403));
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 2)));
        CheckInProvider provider(nullptr);

        QCOMPARE(thrownText(provider.checkIn(QStringLiteral("zh"))),
                 QStringLiteral("Exception: already_checked_in"));
        // The test waits for the status request rather than counting requests at once, and then
        // expects the refreshed values (checked, streak 2).
        QVERIFY(f.backend.waitForRequest("GET", kStatusPath));
        QVERIFY(provider.todayChecked());
        QCOMPARE(provider.continuousDays(), 2);
        QVERIFY(f.logText().contains(QStringLiteral("签到异常")));
    }

    // Any other failure reaches the dialog, which says the check-in failed.
    void otherCheckInFailuresAreRaised()
    {
        CheckInFixture f;
        // A plain 500 is neither a lost reply nor the repeated check-in case, so no status is
        // fetched. The server's message appears in both the thrown text and the log.
        f.backend.script("POST", kCheckInPath, CheckInFixture::failure(500, QStringLiteral("boom"), 500));
        CheckInProvider provider(nullptr);
        QSignalSpy status(&provider, &CheckInProvider::statusChanged);

        QVERIFY(thrownText(provider.checkIn(QStringLiteral("zh"))).contains(QStringLiteral("签到请求失败")));
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), 0);
        QVERIFY(status.isEmpty());
        QVERIFY(f.logText().contains(QStringLiteral("签到请求失败: Exception: boom")));
    }

    // No usable answer came back, but the server may have checked in: the status is
    // asked for before the failure reaches the dialog, so it can tell what happened. A
    // refusal in the server's own words is believed as it is.
    void aLostReplyIsFollowedByTheStatus_data()
    {
        // Each row pairs a POST reply with whether a status request should follow. The first four
        // rows damage or replace the answer; only the last is a real refusal from the server.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("statusAsked");

        // Both bodies are valid success envelopes; only their delivery is broken, truncated in one
        // case and delayed past the timeout in the other.
        FakeReply cut = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        cut.cutAfter = 8;
        FakeReply late = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        late.delayMs = 1000; // the 10 s limit is 100 ms here
        QTest::newRow("reply cut") << cut << true;
        QTest::newRow("connection dropped") << FakeReply{.dropConnection = true} << true;
        QTest::newRow("reply too late") << late << true;
        // A 200 reply with an HTML body still counts as lost, since no usable envelope arrives.
        QTest::newRow("HTML page") << FakeReply::text("<html>gateway</html>", 200) << true;
        QTest::newRow("server refused") << CheckInFixture::failure(500, QStringLiteral("boom"), 500) << false;
    }
    void aLostReplyIsFollowedByTheStatus()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, statusAsked);
        CheckInFixture f;
        f.backend.script("POST", kCheckInPath, reply);
        // setDefault keeps a status answer available however often it is asked, while the count
        // below still requires exactly one request or none.
        f.backend.setDefault("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 1)));
        CheckInProvider provider(nullptr);

        const std::optional<ErrorClassifier::Failure> failure =
            thrownFailure(provider.checkIn(QStringLiteral("zh")));
        QVERIFY(failure);
        QVERIFY(failure->text.contains(QStringLiteral("签到请求失败")));
        // answerMayBeLost decides the branch. Because the status reply says checked, todayChecked
        // becomes true exactly when the status was fetched.
        QCOMPARE(ErrorClassifier::answerMayBeLost(*failure), statusAsked);
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), statusAsked ? 1 : 0);
        QCOMPARE(provider.todayChecked(), statusAsked);
        // The POST is never retried: every row sends exactly one check-in request.
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), 1);
    }

    // Whether a status request is on its way and whether the last one failed are known,
    // so no view has to guess a state it was never given.
    void statusLoadingAndFailureAreKnown()
    {
        CheckInFixture f;
        // The first status reply fails only after 50 ms, which leaves time to observe the loading
        // flag while the request is still out.
        FakeReply slow = CheckInFixture::failure(500, QStringLiteral("down"), 500);
        slow.delayMs = 50;
        f.backend.script("GET", kStatusPath, slow);
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(false, 0)));
        CheckInProvider provider(nullptr);
        QSignalSpy load(&provider, &CheckInProvider::statusLoadChanged);
        QVERIFY(!provider.statusLoading() && !provider.statusFailed());

        bool done = false;
        auto refresh = [](CheckInProvider *p, bool *finished) -> QCoro::Task<> {
            co_await p->refreshCheckInStatus(QStringLiteral("en"));
            *finished = true;
        };
        // The coroutine runs up to its first suspension during the call, so statusLoading is
        // already true here while the delayed reply is pending.
        auto task = refresh(&provider, &done);
        QVERIFY(provider.statusLoading());
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!provider.statusLoading());
        QVERIFY(provider.statusFailed());
        QVERIFY(!provider.hasStatus());
        // At least two changes are expected: one into loading and one out of it.
        QVERIFY(load.size() >= 2);

        // The second scripted reply succeeds with today not checked, which clears the failure
        // flag.
        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
        QVERIFY(!provider.statusFailed());
        QVERIFY(provider.hasStatus());
        QVERIFY(!provider.todayChecked());
    }

    void aHolderGoneMidRequestIsLeftAlone()
    {
        CheckInFixture f;
        // The reply is delayed so that the provider can be destroyed while its request is still
        // outstanding.
        FakeReply slow = CheckInFixture::envelope(CheckInFixture::status(true, 1));
        slow.delayMs = 100;
        f.backend.script("GET", kStatusPath, slow);
        auto provider = std::make_unique<CheckInProvider>(nullptr);
        bool done = false;
        // Parameters, not captures: a coroutine lambda's captures die with the lambda.
        auto refresh = [](CheckInProvider *p, bool *finished) -> QCoro::Task<> {
            co_await p->refreshCheckInStatus(QStringLiteral("en"));
            *finished = true;
        };
        auto task = refresh(provider.get(), &done);
        QVERIFY(f.backend.waitForRequest("GET", kStatusPath));
        // The provider is destroyed mid-request. The pending coroutine must still finish, and
        // instance() must report no provider afterwards.
        provider.reset();
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(CheckInProvider::instance(), nullptr);
    }
};

QTEST_GUILESS_MAIN(CheckInProviderTest)
#include "test_check_in_provider.moc"
