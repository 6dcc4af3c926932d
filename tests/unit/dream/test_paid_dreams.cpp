// A dream is paid for when it is submitted: the submission runs on the session, the
// balance is refreshed whatever happens to the page, the task stays pending until its
// interpretation is saved, and the history offers a finished one not yet saved. Logout
// ends all of it.
#include "dream_fixture.h"
#include "pages/dream/dream_history_page_state.h"
#include "services/dream/dream_history_service.h"
#include "services/dream/pending_dream_check.h"
#include "services/dream/pending_dream_service.h"
#include "utils/session_events.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

const FakeReply kChartOk = reply("{\"code\":0,\"data\":{\"id\":1}}");
const FakeReply kDreamOk = reply("{\"code\":0,\"data\":{\"request_id\":\"t1\"}}");
const FakeReply kProcessing = reply("{\"status\":true,\"data\":{\"status\":\"processing\"}}");
const FakeReply kCompleted = reply("{\"status\":true,\"data\":{\"status\":\"completed\",\"content\":\"# 吉\"}}");

QString statusPath(const QString &task) { return QStringLiteral("/api/dream/status/") + task; }

QStringList pendingIds()
{
    QStringList ids;
    for (const PendingDream &p : PendingDreamService().getAll())
        ids << p.taskId + (p.result ? QStringLiteral("+result") : QString());
    return ids;
}

void addPending(const QString &task)
{
    QVERIFY(PendingDreamService().add(PendingDream{.taskId = task,
                                                   .userName = QStringLiteral("林"),
                                                   .dreamContent = DreamPaths::dreamText,
                                                   .gender = QStringLiteral("男"),
                                                   .birthDate = QStringLiteral("1990-03-07"),
                                                   .submittedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 0))}));
}

} // namespace

class PaidDreamsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The charge calls for a refresh of the balance even when nobody is left to show it.
    void closingAfterTheChartRequestStillRefreshesTheBalance()
    {
        DreamFixture f;
        f.backend.script("POST", DreamPaths::chart, FakeReply::json(obj("{\"code\":0,\"data\":{\"id\":1}}"), 200, 200));
        f.backend.script("POST", DreamPaths::dream, kDreamOk);
        QSignalSpy credits(&SessionEvents::instance(), &SessionEvents::creditsChanged);
        auto page = std::make_unique<DreamPageState>();
        DreamFixture::fill(*page);
        page->analyzeDream();
        QVERIFY(f.backend.waitForRequest("POST", DreamPaths::chart));
        page.reset();

        QVERIFY(waitUntil([&] { return credits.count() == 1; }));
        QCOMPARE(f.backend.requestsTo(DreamPaths::dream).size(), 1);
        QCOMPARE(pendingIds(), QStringList{QStringLiteral("t1")});
        // Nobody to show it to: no result page.
        QVERIFY(f.resultRequestIds().isEmpty());
    }

    // Paid for and not saved: the history offers it until it is saved.
    void paidDreamIsOfferedUntilSaved_data()
    {
        QTest::addColumn<bool>("shownFirst"); // the result page saw it finish before it closed
        QTest::newRow("result page closed before the answer") << false;
        QTest::newRow("answer shown, left without saving") << true;
    }
    void paidDreamIsOfferedUntilSaved()
    {
        QFETCH(bool, shownFirst);
        DreamFixture f;
        f.backend.script("POST", DreamPaths::chart, kChartOk);
        f.backend.script("POST", DreamPaths::dream, kDreamOk);
        // Not shown first: the page closes while its one status request is on its way.
        FakeReply slow = kProcessing;
        slow.delayMs = 300;
        f.backend.setDefault("GET", DreamPaths::status, shownFirst ? kCompleted : slow);
        f.submit();
        QCOMPARE(f.resultRequestIds(), QStringList{QStringLiteral("t1")});
        QCOMPARE(pendingIds(), QStringList{QStringLiteral("t1")});
        {
            auto result = f.openResult();
            QVERIFY(f.backend.waitForRequest("GET", DreamPaths::status));
            if (shownFirst)
                QVERIFY(waitUntil([&] { return result->hasResult(); }));
        }
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), 1);
        f.backend.setDefault("GET", DreamPaths::status, kCompleted);

        DreamHistoryPageState history;
        history.load();
        QVERIFY(waitUntil([&] { return history.unsavedDreams().size() == 1; }));
        // Known already when the result page saw it: nothing more is asked.
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), shownFirst ? 1 : 2);
        QCOMPARE(history.records()->rows().size(), 1);
        const QVariantMap row = history.records()->rows().first();
        QCOMPARE(row.value("key").toString(), QStringLiteral("pending_t1"));
        QVERIFY(row.value("unsaved").toBool());
        QCOMPARE(row.value("userName").toString(), QStringLiteral("林"));
        QCOMPARE(history.unsavedText(), QStringLiteral("Not saved"));

        // Opened: the result page shows it at once, not saved yet.
        history.open(QStringLiteral("pending_t1"));
        DreamResultPageState shown;
        shown.setArgument(f.nav().routes.last().argument.toMap());
        shown.start();
        QVERIFY(!shown.loading());
        QCOMPARE(shown.resultText(), QStringLiteral("# 吉"));
        QVERIFY(!shown.saved());
        const qsizetype asked = f.backend.requestsTo(DreamPaths::status).size();

        shown.saveResult();
        QVERIFY(shown.saved());
        const QList<DreamRecord> saved = DreamHistoryService().getAllDreamRecords();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().dreamContent, DreamPaths::dreamText);
        QCOMPARE(saved.first().result.value(QStringLiteral("content")).toString(), QStringLiteral("# 吉"));
        QVERIFY(pendingIds().isEmpty());
        QCOMPARE(f.backend.requestsTo(DreamPaths::status).size(), asked);

        // Back on the history: the saved record, no unsaved one.
        history.returned();
        QCOMPARE(history.records()->rows().size(), 1);
        QVERIFY(!history.records()->rows().first().value("unsaved").toBool());
    }

    // Finished: kept with its interpretation. Failed or unknown: dropped and logged.
    // Running or unanswered: still pending.
    void eachPendingTaskByItsAnswer()
    {
        DreamFixture f;
        const QList<QPair<QString, FakeReply>> answers{
            {QStringLiteral("done"), kCompleted},
            {QStringLiteral("failed"), reply("{\"status\":true,\"data\":{\"status\":\"error\",\"error\":\"x\"}}")},
            {QStringLiteral("gone"), reply("{\"status\":true,\"data\":{\"status\":\"not_found\"}}")},
            {QStringLiteral("refused"), reply("{\"status\":false,\"message\":\"expired\"}")},
            {QStringLiteral("running"), kProcessing},
            {QStringLiteral("unanswered"), FakeReply::json(obj("{\"message\":\"down\"}"), 500)},
        };
        for (const auto &[task, answer] : answers) {
            addPending(task);
            f.backend.script("GET", statusPath(task), answer);
        }
        DreamHistoryPageState history;
        history.load();
        QPointer<PendingDreamCheck> check = PendingDreamCheck::start();
        QVERIFY(check);
        QVERIFY(waitUntil([&] { return !check; }));

        QCOMPARE(pendingIds(), (QStringList{"done+result", "running", "unanswered"}));
        for (const char *line : {"done", "failed (error)", "gone (not_found)", "refused (status false)"}) {
            const bool dropped = QByteArray(line) != "done";
            QCOMPARE(f.logText().contains(QStringLiteral("解梦任务未完成，不再等待: ") + QString::fromUtf8(line)), dropped);
        }
        QCOMPARE(history.records()->rows().size(), 1);
        QCOMPARE(history.records()->rows().first().value("key").toString(), QStringLiteral("pending_done"));
        // Each asked once.
        for (const auto &[task, answer] : answers)
            QCOMPARE(f.backend.requestsTo(statusPath(task)).size(), 1);
    }

    // After logout nothing of the pending work is sent, fetched or written.
    void logoutEndsThePendingWork()
    {
        DreamFixture f;
        QSignalSpy credits(&SessionEvents::instance(), &SessionEvents::creditsChanged);

        // A submission waiting for its chart.
        f.backend.script("POST", DreamPaths::chart, FakeReply::json(obj("{\"code\":0,\"data\":{\"id\":1}}"), 200, 300));
        f.backend.script("POST", DreamPaths::dream, kDreamOk);
        DreamPageState page;
        DreamFixture::fill(page);
        page.analyzeDream();
        QVERIFY(f.backend.waitForRequest("POST", DreamPaths::chart));
        endSessionWork();
        QVERIFY(waitUntil([&] { return !page.analyzing(); }));

        // A history check waiting for the first of two tasks.
        addPending(QStringLiteral("a"));
        addPending(QStringLiteral("b"));
        f.backend.script("GET", statusPath(QStringLiteral("a")), FakeReply::json(obj("{\"status\":true,\"data\":{\"status\":\"completed\"}}"), 200, 300));
        f.backend.script("GET", statusPath(QStringLiteral("b")), kCompleted);
        DreamHistoryPageState history;
        history.load();
        QPointer<PendingDreamCheck> check = PendingDreamCheck::start();
        QVERIFY(f.backend.waitForRequest("GET", statusPath(QStringLiteral("a"))));
        endSessionWork();
        // Ended: nothing is left that could ask or write.
        QVERIFY(waitUntil([&] { return !check; }));

        QVERIFY(f.backend.requestsTo(DreamPaths::dream).isEmpty());
        QVERIFY(f.backend.requestsTo(statusPath(QStringLiteral("b"))).isEmpty());
        QCOMPARE(pendingIds(), (QStringList{"a", "b"}));
        QVERIFY(history.unsavedDreams().isEmpty());
        QCOMPARE(credits.count(), 0);
        QVERIFY(f.resultRequestIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PaidDreamsTest)
#include "test_paid_dreams.moc"
