// The dream road's logic: the two requests of the dream page with their identifier
// rules, and the result page's poll, progress and save.
#include "dream_fixture.h"
#include "services/dream/dream_history_service.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {
// Short aliases for the fixture's paths and dream text. They are used both to script the fake
// backend and to filter the requests it recorded.
const QString kChartPath = DreamPaths::chart;
const QString kDreamPath = DreamPaths::dream;
const QString kStatusPath = DreamPaths::status;
const QString kDream = DreamPaths::dreamText;
} // namespace

// Each private slot is a Qt Test function. A slot named X_data supplies the rows that X runs once
// each, read back with QFETCH.
class DreamFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows cover the places where the chart identifier and the task identifier may sit in the
    // two replies. They also cover the replies that must end in an error message instead of a
    // result page.
    void identifiers_data()
    {
        QTest::addColumn<QByteArray>("chart");
        QTest::addColumn<QByteArray>("dream");
        QTest::addColumn<QString>("baziId");    // "-" when no dream request is expected
        QTest::addColumn<QString>("requestId"); // empty when the page reports an error
        QTest::addColumn<QString>("message");
        // Inside data, id "c1" wins over data.bazi_id "b2" and the top-level id "top". In the
        // dream reply, data.request_id "r1" wins over data.id "other".
        QTest::newRow("ids in data, text task in data")
            << QByteArray("{\"code\":0,\"id\":\"top\",\"data\":{\"id\":\"c1\",\"bazi_id\":\"b2\",\"zodiac\":\"马\",\"wuxing\":null}}")
            << QByteArray("{\"code\":0,\"data\":{\"request_id\":\"r1\",\"id\":\"other\"}}") << "c1" << "r1" << "";
        // Numeric identifiers are expected as text. The chart's 5 must reach the dream body as
        // "5", and task_id 77 must open the result page as "77".
        QTest::newRow("bazi_id in data, number task_id")
            << QByteArray("{\"code\":0,\"data\":{\"bazi_id\":5}}")
            << QByteArray("{\"code\":0,\"data\":{\"task_id\":77}}") << "5" << "77" << "";
        // An empty data object falls back to the top-level bazi_id. The dream reply uses status
        // true instead of code 0, and a plain string in data is taken as the task.
        QTest::newRow("top-level chart id, task as data text")
            << QByteArray("{\"code\":0,\"bazi_id\":9,\"data\":{}}")
            << QByteArray("{\"status\":true,\"data\":\"tid-9\"}") << "9" << "tid-9" << "";
        // Chart data is a string, so the top-level id 3 is not used. The dream request still goes
        // out, but with no bazi_id key, and the task comes from top-level taskId.
        QTest::newRow("chart data not an object, task at top level")
            << QByteArray("{\"code\":0,\"id\":3,\"data\":\"x\"}")
            << QByteArray("{\"status\":true,\"taskId\":\"top\"}") << "" << "top" << "";
        // A bare number in data is not a task identifier, unlike task_id 77 inside a data object.
        QTest::newRow("task as a number in data is no identifier")
            << QByteArray("{\"code\":0,\"data\":{\"id\":1}}")
            << QByteArray("{\"status\":true,\"data\":12345}") << "1" << "" << "无法获取解梦任务ID";
        // A nonzero code refuses the dream. The server's message is appended after the fixed
        // prefix.
        QTest::newRow("dream refused")
            << QByteArray("{\"code\":0,\"data\":{\"id\":1}}")
            << QByteArray("{\"code\":3,\"message\":\"余额不足\"}") << "1" << "" << "解梦请求失败: 余额不足";
        // With neither code nor status, the reply counts as a failure with the fixed unknown-error
        // text.
        QTest::newRow("neither code nor status")
            << QByteArray("{\"code\":0,\"data\":{\"id\":1}}")
            << QByteArray("{\"data\":{\"id\":\"x\"}}") << "1" << "" << "解梦请求失败: 未知错误";
        // Chart without data: the flow stops before the dream request, which is why no dream reply
        // is scripted.
        QTest::newRow("chart without data")
            << QByteArray("{\"code\":0}") << QByteArray() << "-" << "" << "八字分析失败: 未收到有效数据";
    }
    // Runs one submission against the scripted replies. It then checks the single dream request's
    // body and headers, and whether the page opened a result or reported the error.
    void identifiers()
    {
        QFETCH(QByteArray, chart);
        QFETCH(QByteArray, dream);
        QFETCH(QString, baziId);
        QFETCH(QString, requestId);
        QFETCH(QString, message);
        DreamFixture f;
        f.backend.script("POST", kChartPath, reply(chart.constData()));
        // An empty dream reply means none is scripted, because that row expects the dream path
        // never to be asked.
        if (!dream.isEmpty())
            f.backend.script("POST", kDreamPath, reply(dream.constData()));
        // The checks follow with no waiting, so both replies must have been handled by the time
        // submit returns.
        f.submit();

        const QList<RecordedRequest> sent = f.backend.requestsTo(kDreamPath);
        if (baziId == QLatin1String("-")) {
            QVERIFY(sent.isEmpty());
        } else {
            QCOMPARE(sent.size(), 1);
            const QJsonObject body = sent.first().json();
            // QJsonValue::toString yields an empty string for a missing key as well as for a
            // number. The next line therefore checks separately that an empty id means the key is
            // absent, and that a given id is present as text.
            QCOMPARE(body.value(QStringLiteral("bazi_id")).toString(), baziId);
            QCOMPARE(body.contains(QStringLiteral("bazi_id")), !baziId.isEmpty());
            QCOMPARE(body.value(QStringLiteral("question")).toString(), kDream);
            QCOMPARE(body.value(QStringLiteral("gender")).toString(), QStringLiteral("男"));
            QVERIFY(!body.contains(QStringLiteral("wuxing"))); // null fields are left out
            // Both headers carry the same session token, once with the Bearer prefix and once
            // bare.
            QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer sess-7"));
            QCOMPARE(sent.first().header("X-API-TOKEN"), QByteArray("sess-7"));
        }
        // On error no result route is pushed, and exactly one message is shown: the reply's text
        // behind the "Error: Exception: " prefix.
        if (requestId.isEmpty()) {
            QVERIFY(f.resultRequestIds().isEmpty());
            QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("Error: Exception: ") + message});
        } else {
            QCOMPARE(f.resultRequestIds(), QStringList{requestId});
            QVERIFY(f.nav().messages.isEmpty());
        }
    }

    // The chart request must carry the phone and the dream request the question. The log must keep
    // only the server's failure text and the dream's length.
    void phoneAndDreamStayOutOfTheLog()
    {
        DreamFixture f;
        f.backend.script("POST", kChartPath, reply("{\"code\":0,\"data\":{\"id\":1}}"));
        // The HTTP 500 reply with a message makes the dream request fail; the logged failure line
        // quotes "server down".
        f.backend.script("POST", kDreamPath, FakeReply::json(obj("{\"message\":\"server down\"}"), 500));
        f.submit();
        const QList<RecordedRequest> chart = f.backend.requestsTo(kChartPath);
        QCOMPARE(chart.size(), 1);
        QCOMPARE(chart.first().json().value(QStringLiteral("phone")).toString(), QStringLiteral("13800138000"));
        QCOMPARE(f.backend.requestsTo(kDreamPath).first().json().value(QStringLiteral("question")).toString(), kDream);
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral("解梦分析请求失败: server down")));
        QVERIFY(log.contains(QString::number(kDream.size())));
        QVERIFY(!log.contains(QStringLiteral("13800138000")));
        // Checking just the first six characters also catches a log line that quotes only part of
        // the dream.
        QVERIFY(!log.contains(kDream.left(6)));
    }

    // Each row lists the status replies in the order the polls receive them, one per poll. It also
    // gives the result text or error the page must settle on.
    void pollBranches_data()
    {
        QTest::addColumn<QList<FakeReply>>("replies");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        const FakeReply done = reply("{\"status\":true,\"data\":{\"status\":\"completed\",\"content\":\"# 吉\"}}");
        // Three polls: processing, then a reply with no data that keeps the poll going, then
        // completed content.
        QTest::newRow("completed after processing")
            << QList<FakeReply>{reply("{\"status\":true,\"data\":{\"status\":\"processing\"}}"), reply("{\"status\":true}"), done}
            << "# 吉" << "";
        // Without content, partial_content becomes the result.
        QTest::newRow("partial content")
            << QList<FakeReply>{reply("{\"status\":true,\"data\":{\"status\":\"completed\",\"partial_content\":\"半\"}}")}
            << "半" << "";
        QTest::newRow("task error") << QList<FakeReply>{reply("{\"status\":true,\"data\":{\"status\":\"error\",\"error\":\"坏了\"}}")}
                                    << "" << "坏了";
        // For not_found the top-level message becomes the error.
        QTest::newRow("not found") << QList<FakeReply>{reply("{\"status\":true,\"message\":\"没有\",\"data\":{\"status\":\"not_found\"}}")}
                                   << "" << "没有";
        QTest::newRow("status false") << QList<FakeReply>{reply("{\"status\":false}")} << "" << "无法获取解梦分析结果";
        // A dropped connection and an HTTP 500 do not end polling; the third reply completes it.
        QTest::newRow("failed requests then success")
            << QList<FakeReply>{AccountsFixture::dropped(), FakeReply::json(obj("{\"message\":\"x\"}"), 500), done}
            << "# 吉" << "";
    }
    // Opens the result page, waits for loading to end, then checks the outcome.
    void pollBranches()
    {
        QFETCH(QList<FakeReply>, replies);
        QFETCH(QString, result);
        QFETCH(QString, error);
        DreamFixture f;
        for (const FakeReply &r : replies)
            f.backend.script("GET", kStatusPath, r);
        auto page = f.openResult();
        // QTRY_VERIFY re-checks the condition until it holds or its default timeout runs out.
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->resultText(), result);
        QCOMPARE(page->errorMessage(), error);
        QCOMPARE(page->hasResult(), !result.isEmpty());
        // The bar reaches 1.0 only with a result; after an error its value is not pinned.
        if (!result.isEmpty())
            QCOMPARE(page->progress(), 1.0);
        QVERIFY(!page->progressRunning());
        // One request per scripted reply: the poll stops exactly at the reply that ends it.
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), replies.size());
        // Polling has ended: nothing more is asked.
        QTest::qWait(30);
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), replies.size());
    }

    // Server progress 45 is followed by the text "10", then 99 on every later poll. The bar must
    // show 0.45 and then 0.99, and must never drop to 0.10.
    void serverProgressOvertakesAndNeverGoesBack()
    {
        DreamFixture f;
        f.backend.script("GET", kStatusPath, reply("{\"status\":true,\"data\":{\"status\":\"processing\",\"progress\":45}}"));
        f.backend.script("GET", kStatusPath, reply("{\"status\":true,\"data\":{\"status\":\"processing\",\"progress\":\"10\"}}"));
        // The server's 99 % holds the bar there while the poll goes on.
        f.backend.setDefault("GET", kStatusPath, reply("{\"status\":true,\"data\":{\"status\":\"processing\",\"progress\":99}}"));
        auto page = f.openResult();
        QList<double> seen;
        // Records every value the bar takes, so that ordering can be checked afterwards.
        connect(page.get(), &DreamResultPageState::progressChanged, this, [&] { seen << page->progress(); });
        // Six requests mean the default 99 reply has been answered several times.
        QTRY_VERIFY(f.backend.requestsTo(kStatusPath).size() >= 6);
        QCOMPARE(page->progress(), 0.99);
        // Once the server reports progress, the simulated advance is expected to stop. The page
        // still loads because the task is still processing, and there is no error.
        QVERIFY(!page->progressRunning());
        QVERIFY(page->loading());
        QVERIFY(page->errorMessage().isEmpty());
        QVERIFY(seen.contains(0.45));
        // The recorded values never decrease, so the text "10" never pulled the bar back.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    // Each tick adds the current stage's step divided by 600.
    void simulatedStages()
    {
        DreamFixture f;
        DreamResultPageState page;
        // Example stages: from 0 a tick adds 0.5/600 ≈ 0.00083, and from 0.9 a tick adds 0.1/600 ≈
        // 0.00017.
        const struct { double from; double step; } cases[] = {{0, 0.5}, {0.3, 0.3}, {0.5, 0.2}, {0.7, 0.15}, {0.9, 0.1}};
        for (const auto &c : cases) {
            // Reach the stage's start exactly through the server's progress path.
            while (page.progress() < c.from)
                page._progressTick();
            const double before = page.progress();
            page._progressTick();
            // Adding 1 to both sides keeps qFuzzyCompare meaningful for these tiny increments. The
            // failure text names the stage start.
            QVERIFY2(qFuzzyCompare(1 + page.progress() - before, 1 + c.step / 600), qPrintable(QString::number(c.from)));
        }
        // From just above 0.9 at 0.1/600 per tick, reaching 0.99 takes about 540 ticks. After 2000
        // ticks the bar is still exactly 0.99, so the simulated advance stops there.
        for (int i = 0; i < 2000; ++i)
            page._progressTick();
        QCOMPARE(page.progress(), 0.99);
    }

    // The page says whether the record was stored; after a failure the button still saves.
    void saveSaysWhetherItStored_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("saved");
        QTest::newRow("zh") << UiLanguage::Zh << QStringLiteral("结果已保存");
        QTest::newRow("zh_Hant") << UiLanguage::ZhHant << QStringLiteral("結果已保存");
        QTest::newRow("en") << UiLanguage::En << QStringLiteral("Result saved successfully");
    }
    // The first save must fail and leave storage untouched. After the damaged entry is removed,
    // the second save must succeed with the success text in the UI language, and a third press
    // must add nothing.
    void saveSaysWhetherItStored()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, saved);
        DreamFixture f;
        // Only the success text depends on the language; the failure text below is the same
        // Chinese line in every row.
        f.nav().uiLanguage = language;
        // A history that does not read: saving would replace it.
        f.ctx.preferences->setString(DreamHistoryService::storageKey, QStringLiteral("damaged"));
        f.backend.script("GET", kStatusPath, reply("{\"status\":true,\"data\":{\"status\":\"completed\",\"content\":\"# 吉\"}}"));
        auto page = f.openResult();
        QVERIFY(waitUntil([&] { return !page->loading(); }));

        page->saveResult();
        QVERIFY(!page->saved());
        // Exactly one message: the fixed prefix plus the store's refusal text.
        QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("保存失败: Exception: 解梦历史记录无法读取，未写入")});
        QCOMPARE(f.nav().messages.last().kind, MessageKind::Error);
        QCOMPARE(f.ctx.preferences->readString(DreamHistoryService::storageKey).value, QStringLiteral("damaged"));
        QVERIFY(f.logText().contains(QStringLiteral("保存解梦结果失败")));

        // With the key gone, the history reads as empty, so the next save can write.
        f.ctx.preferences->remove(DreamHistoryService::storageKey);
        page->saveResult();
        QVERIFY(page->saved());
        QCOMPARE(f.nav().messages.last().text, saved);
        QCOMPARE(f.nav().messages.last().kind, MessageKind::Success);
        QCOMPARE(DreamHistoryService().getAllDreamRecords().size(), 1);
        // Saved once: a second press stores nothing more.
        page->saveResult();
        QCOMPARE(DreamHistoryService().getAllDreamRecords().size(), 1);
    }

    // Destroying the result page must stop its polling in both waiting states: while a request is
    // in flight, and while waiting out the pause before the next poll.
    void closedPageSendsNothingMore()
    {
        DreamFixture f;
        // Waits long enough that each state below lasts several of QTRY's 50 ms looks,
        // even on a loaded machine: a 200 ms pause between polls.
        Timing::setScale(0.1);
        const auto processing = obj("{\"status\":true,\"data\":{\"status\":\"processing\"}}");

        // Closed with a request in flight (each answer takes 300 ms).
        f.backend.setDefault("GET", kStatusPath, FakeReply::json(processing, 200, 300));
        auto page = f.openResult();
        // The second poll has been sent and its answer is still pending when the page is
        // destroyed.
        QTRY_COMPARE(f.backend.requestsTo(kStatusPath).size(), 2);
        page.reset();
        const int sent = f.backend.requestsTo(kStatusPath).size();
        // 700 ms covers the 300 ms answer plus the 200 ms pause, so a surviving poll would have
        // shown up.
        QTest::qWait(700);
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), sent);

        // Closed while waiting for the next poll (answers come at once).
        f.backend.setDefault("GET", kStatusPath, FakeReply::json(processing));
        auto second = f.openResult();
        QTRY_COMPARE(f.backend.requestsTo(kStatusPath).size(), sent + 1);
        // 20 ms lets the immediate answer arrive, so the page is inside its 200 ms pause when it
        // is destroyed.
        QTest::qWait(20);
        second.reset();
        const int after = f.backend.requestsTo(kStatusPath).size();
        QCOMPARE(after, sent + 1);
        // 500 ms is more than twice the pause, so one further poll would have been recorded.
        QTest::qWait(500);
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), after);
    }
};

// QTEST_MAIN builds the application object and runs every test slot in order.
QTEST_MAIN(DreamFlowTest)
#include "test_dream_flow.moc"
