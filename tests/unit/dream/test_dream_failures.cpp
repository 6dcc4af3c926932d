// What the dream road does when a reply goes wrong: a lost reply to a paid request is
// never sent again (the user checks the balance, which is refreshed), a request that
// found no server is; the result page's poll gives up after failures in a row and
// Retry asks for the same task; no screen shows an error key.
#include "dream_fixture.h"
#include "services/dream/dream_submission.h"
#include "services/dream/pending_dream_service.h"
#include "utils/session_events.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {

const QString kIntegralPath = QStringLiteral("/api/bazi/integral");
const QString kLost = QStringLiteral("No complete answer came from the server; please check your credits before "
                                     "trying again");
const QString kGaveUp = QStringLiteral("The interpretation could not be fetched for now; please try again later");
const FakeReply kChartOk = reply("{\"code\":0,\"data\":{\"id\":1,\"zodiac\":\"马\"}}");
const FakeReply kDreamOk = reply("{\"code\":0,\"data\":{\"request_id\":\"t1\"}}");
const FakeReply kProcessing = reply("{\"status\":true,\"data\":{\"status\":\"processing\"}}");
const FakeReply kCompleted = reply("{\"status\":true,\"data\":{\"status\":\"completed\",\"content\":\"# 吉\"}}");

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

FakeReply cut(FakeReply r)
{
    r.cutAfter = 10;
    return r;
}

FakeReply late(FakeReply r)
{
    // Well past the time limit of a dream request (see Fixture).
    r.delayMs = 3000;
    return r;
}

FakeReply dropped(FakeReply r)
{
    r.dropConnection = true;
    return r;
}

FakeReply html(int status)
{
    FakeReply r = FakeReply::text("<html><h1>Bad gateway</h1></html>", status);
    r.headers = {{"Content-Type", "text/html"}};
    return r;
}

// A text a screen shows that still holds an error key ("errorServer").
bool holdsKey(const QString &text)
{
    static const QRegularExpression key(QStringLiteral("error[A-Z]"));
    return text.contains(key);
}

// Times shrunk a fiftyfold: a poll every 40 ms; a dream request's limit is its shortest, 1 s.
struct Fixture : DreamFixture
{
    Fixture() { Timing::setScale(0.02); }
};

} // namespace

class DreamFailuresTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The dream request is paid: a reply lost on the way is never sent again, the
    // balance is refreshed and the user is told to check it. The chart before it is
    // asked once whatever happens to the dream request.
    void lostDreamReplyChargesOnce_data()
    {
        QTest::addColumn<FakeReply>("dreamReply");
        QTest::newRow("reply cut after the charge") << cut(kDreamOk);
        QTest::newRow("reply past the time limit") << late(kDreamOk);
        QTest::newRow("connection dropped") << dropped(kDreamOk);
        QTest::newRow("no valid HTTP answer") << AccountsFixture::dropped();
        QTest::newRow("HTML page instead of JSON") << html(200);
    }
    void lostDreamReplyChargesOnce()
    {
        QFETCH(FakeReply, dreamReply);
        Fixture f;
        f.backend.script("POST", DreamPaths::chart, kChartOk);
        f.backend.setDefault("POST", DreamPaths::dream, dreamReply);
        f.backend.setDefault("GET", kIntegralPath, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 10}}));
        f.submit();

        QCOMPARE(f.backend.requestsTo(DreamPaths::chart).size(), 1);
        QCOMPARE(f.backend.requestsTo(DreamPaths::dream).size(), 1);
        QCOMPARE(f.nav().messageTexts(), QStringList{kLost});
        QCOMPARE(f.nav().messages.first().kind, MessageKind::Error);
        QVERIFY(f.resultRequestIds().isEmpty());
        QVERIFY(waitUntil([&] { return f.user->integral() == 10; }));
        QVERIFY(!f.backend.requestsTo(kIntegralPath).isEmpty());
        // Still only one of each, well after the time of any second attempt.
        QTest::qWait(Timing::scaledMs(Timing::dreamResendWait) * 3);
        QCOMPARE(f.backend.requestsTo(DreamPaths::chart).size(), 1);
        QCOMPARE(f.backend.requestsTo(DreamPaths::dream).size(), 1);
    }

    // A request that found no server cannot have been charged: it is sent once more.
    void requestThatFoundNoServerIsSentAgain_data()
    {
        QTest::addColumn<QString>("refused"); // the request that first finds no server
        QTest::addColumn<bool>("serverBack"); // the server listens again before the second attempt
        QTest::newRow("dream request, then answered") << DreamPaths::dream << true;
        QTest::newRow("dream request, refused twice") << DreamPaths::dream << false;
        QTest::newRow("chart request, then answered") << DreamPaths::chart << true;
    }
    void requestThatFoundNoServerIsSentAgain()
    {
        QFETCH(QString, refused);
        QFETCH(bool, serverBack);
        Fixture f;
        Timing::setScale(0.3); // room to open the server again before the second attempt
        const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        FakeReply chart = kChartOk;
        chart.delayMs = 100;
        f.backend.script("POST", DreamPaths::chart, chart);
        f.backend.script("POST", DreamPaths::dream, kDreamOk);
        if (refused == DreamPaths::chart)
            f.ctx.pointAt(closed);
        DreamPageState page;
        DreamFixture::fill(page);
        page.analyzeDream();
        if (refused == DreamPaths::dream) {
            // The chart is on its way: the dream request that follows finds no server.
            QVERIFY(f.backend.waitForRequest("POST", DreamPaths::chart));
            f.ctx.pointAt(closed);
        }
        QVERIFY(waitUntil([&] { return f.logText().contains(QStringLiteral("(尝试 1/2)")); }));
        if (serverBack)
            f.ctx.pointAt(f.backend.url());
        QVERIFY(waitUntil([&] { return !page.analyzing(); }));

        QCOMPARE(f.backend.requestsTo(DreamPaths::chart).size(), 1);
        QCOMPARE(f.backend.requestsTo(DreamPaths::dream).size(), serverBack ? 1 : 0);
        QCOMPARE(f.resultRequestIds(), serverBack ? QStringList{QStringLiteral("t1")} : QStringList());
        QCOMPARE(f.nav().messageTexts(),
                 serverBack ? QStringList() : QStringList{QStringLiteral("Error: Network error, please try again later")});
    }

    // Failures in a row end the poll with the error view and its Retry; the task stays
    // pending (it was paid). Retry asks for the same task and submits nothing.
    void pollGivesUpAfterFailuresInARow_data()
    {
        QTest::addColumn<FakeReply>("failure");
        QTest::newRow("reply cut") << cut(kProcessing);
        QTest::newRow("reply past the time limit") << late(kProcessing);
        QTest::newRow("server error") << FakeReply::json(obj("{\"status\":false,\"message\":\"x\"}"), 500);
        QTest::newRow("HTML error page") << html(502);
        QTest::newRow("HTML page, status 200") << html(200);
        QTest::newRow("unknown task (404)") << FakeReply::json(obj("{\"message\":\"No query results\"}"), 404);
        QTest::newRow("numeric reply status") << reply("{\"status\":1,\"data\":{\"status\":\"processing\"}}");
        QTest::newRow("unknown task status") << reply("{\"status\":true,\"data\":{\"status\":\"queued\"}}");
        QTest::newRow("numeric task status") << reply("{\"status\":true,\"data\":{\"status\":2}}");
        QTest::newRow("no task data") << reply("{\"status\":true,\"data\":[]}");
    }
    void pollGivesUpAfterFailuresInARow()
    {
        QFETCH(FakeReply, failure);
        Fixture f;
        PendingDreamService().add(PendingDream{.taskId = QStringLiteral("t1"),
                                               .userName = QStringLiteral("林"),
                                               .dreamContent = DreamPaths::dreamText,
                                               .gender = QStringLiteral("男"),
                                               .birthDate = QStringLiteral("1990-03-07"),
                                               .submittedAt = f.ctx.clock.now()});
        f.backend.setDefault("GET", DreamPaths::status, failure);
        auto page = f.openResult();
        QVERIFY(waitUntil([&] { return !page->loading(); }, 15000));

        const int limit = DreamResultPageState::maxFailedPolls;
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), limit);
        QCOMPARE(page->errorMessage(), kGaveUp);
        QVERIFY(page->canRetry());
        QVERIFY(!page->progressRunning());
        QVERIFY(!page->hasResult());
        QCOMPARE(PendingDreamService().getAll().size(), 1);
        // Ended: nothing more is asked.
        QTest::qWait(Timing::scaledMs(Timing::dreamPollRetry) * 3);
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), limit);
        // The text follows the UI language.
        f.nav().uiLanguage = UiLanguage::Zh;
        QCOMPARE(page->errorMessage(), QStringLiteral("暂时无法获取解梦结果，请稍后重试"));

        f.backend.setDefault("GET", DreamPaths::status, kCompleted);
        page->retry();
        QVERIFY(page->loading());
        QVERIFY(page->errorMessage().isEmpty());
        QVERIFY(waitUntil([&] { return page->hasResult(); }));
        QCOMPARE(page->resultText(), QStringLiteral("# 吉"));
        QVERIFY(!page->canRetry());
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), limit + 1);
        QVERIFY(f.backend.requestsTo(DreamPaths::dream).isEmpty());
        QVERIFY(f.backend.requestsTo(DreamPaths::chart).isEmpty());
    }

    // Only failures in a row count: an answer in between starts the count again.
    void answerInBetweenStartsTheCountAgain()
    {
        Fixture f;
        const FakeReply broken = FakeReply::json(obj("{\"message\":\"x\"}"), 500);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < DreamResultPageState::maxFailedPolls - 1; ++i)
                f.backend.script("GET", DreamPaths::status, broken);
            f.backend.script("GET", DreamPaths::status, kProcessing);
        }
        f.backend.script("GET", DreamPaths::status, kCompleted);
        auto page = f.openResult();
        QVERIFY(waitUntil([&] { return !page->loading(); }, 15000));
        QCOMPARE(page->resultText(), QStringLiteral("# 吉"));
        QVERIFY(page->errorMessage().isEmpty());
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), 2 * DreamResultPageState::maxFailedPolls + 1);
    }

    // The server refuses the session: the session ends (the saved token goes, the
    // shell offers a new login) and the poll stops at once.
    void refusedSessionEndsThePoll()
    {
        Fixture f;
        SessionEvents::instance().sessionStarted();
        f.nav().scriptDialog(QStringLiteral("SessionExpiredDialog"), false);
        f.backend.setDefault("GET", DreamPaths::status,
                             FakeReply::json(obj("{\"status\":false,\"message\":\"Unauthenticated.\"}"), 401));
        auto page = f.openResult();
        QVERIFY(waitUntil([&] { return !page->loading(); }));
        QCOMPARE(page->errorMessage(), QStringLiteral("Login expired, please login again"));
        QVERIFY(waitUntil([&] { return f.nav().dialogNames() == QStringList{QStringLiteral("SessionExpiredDialog")}; }));
        QVERIFY(!f.credentials.entries.contains(ApiTokenManager::storageKey));
        QVERIFY(SessionEvents::instance().sessionRefused());
        QTest::qWait(Timing::scaledMs(Timing::dreamPollRetry) * 3);
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), 1);
        SessionEvents::instance().resetForTests();
    }

    // Whatever the chart or the dream request fails with, the message bar shows a text
    // in the UI language, never an error key.
    void noErrorKeyIsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("failure");
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("shown");
        const auto json = [](const char *body, int status) { return FakeReply::json(obj(body), status); };
        QTest::newRow("chart 502 HTML") << DreamPaths::chart << html(502) << UiLanguage::En << kLost;
        QTest::newRow("chart 502 HTML, zh")
            << DreamPaths::chart << html(502) << UiLanguage::Zh
            << QStringLiteral("服务器未返回完整结果，请先确认积分再重试");
        QTest::newRow("chart 500") << DreamPaths::chart << json("{\"message\":\"boom\"}", 500) << UiLanguage::En
                                   << QStringLiteral("Error: Server Error");
        QTest::newRow("chart 500, zh_Hant") << DreamPaths::chart << json("{\"message\":\"boom\"}", 500)
                                            << UiLanguage::ZhHant << QStringLiteral("錯誤: 服務器錯誤");
        QTest::newRow("chart 404") << DreamPaths::chart << json("{}", 404) << UiLanguage::En
                                   << QStringLiteral("Error: The requested item was not found");
        QTest::newRow("chart 403, credits")
            << DreamPaths::chart << json("{\"message\":\"积分不足\"}", 403) << UiLanguage::Zh
            << QStringLiteral("错误: 积分不足");
        QTest::newRow("chart 401") << DreamPaths::chart << json("{}", 401) << UiLanguage::En
                                   << QStringLiteral("Error: Login expired, please login again");
        QTest::newRow("dream 500") << DreamPaths::dream << json("{\"message\":\"errorServer\"}", 500)
                                   << UiLanguage::En << QStringLiteral("Error: Server Error");
    }
    void noErrorKeyIsShown()
    {
        QFETCH(QString, path);
        QFETCH(FakeReply, failure);
        QFETCH(UiLanguage, language);
        QFETCH(QString, shown);
        Fixture f;
        f.nav().uiLanguage = language;
        f.nav().scriptDialog(QStringLiteral("SessionExpiredDialog"), false);
        f.backend.script("POST", DreamPaths::chart, path == DreamPaths::chart ? failure : kChartOk);
        f.backend.script("POST", DreamPaths::dream, failure);
        f.submit();
        QCOMPARE(f.nav().messageTexts(), QStringList{shown});
        for (const QString &text : f.nav().messageTexts())
            QVERIFY2(!holdsKey(text), qPrintable(text));
        QCOMPARE(f.backend.requestsTo(DreamPaths::chart).size(), 1);
    }
};

QTEST_GUILESS_MAIN(DreamFailuresTest)
#include "test_dream_failures.moc"
