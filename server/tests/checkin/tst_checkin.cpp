/*
 * Checks daily check-in against the server's settable clock. Each slot gets its own account from
 * freshUser, which numbers addresses through m_users so no two tests share a balance, and every
 * such account starts with 0 credits. setClock pins the server's date before each checkIn, and
 * cleanup resets the clock after every test. The slots cover the settings JSON and its key order,
 * credits and streaks over sequences of days, refusal of a second check-in on the same day, and
 * the status view of the month and of a streak that lapses.
 */
#include "support/server_fixture.h"

#include <QJsonArray>
#include <QtTest>

// Daily check-in on the server's settable calendar.
class CheckinTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    int m_users = 0;

    HttpResult checkIn(const QString &session)
    {
        // The raw body asks for language zh, which is why the refusal text checked later is
        // Chinese; only the session token is sent.
        return s->http().postRaw(QStringLiteral("/api/check-in"), R"({"language":"zh"})",
                                 TestServer::tokenOnly(session));
    }
    QJsonObject status(const QString &session)
    {
        return s->http()
            .get(QStringLiteral("/api/check-in/status?language=zh"), TestServer::tokenOnly(session))
            .data();
    }
    QString freshUser()
    {
        // Pre-increment gives the first user number 1; starting with 0 credits makes the balance
        // equal to what check-ins earned.
        return s->newUserSession(QStringLiteral("checkin%1@example.com").arg(++m_users), 0);
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }
    void cleanup() { s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("reset"), true}}); }

    void settingsListRulesInDayOrder()
    {
        const HttpResult r = s->http().get(QStringLiteral("/api/check-in/settings?language=en"),
                                           TestServer::tokenOnly(s->demoSession()));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        QCOMPARE(r.data().value(QStringLiteral("daily_points")).toInt(), 5);
        // Key order matters to the app, so the raw text is checked.
        const qsizetype three = r.body.indexOf(R"("3":5)");
        const qsizetype seven = r.body.indexOf(R"("7":15)");
        const qsizetype fifteen = r.body.indexOf(R"("15":30)");
        // indexOf returns -1 when text is absent, so three > 0 proves the first pair exists, and
        // each later pair must then lie further on.
        QVERIFY(three > 0 && three < seven && seven < fifteen);
    }

    void streakEarnsTheRuleCredits_data()
    {
        QTest::addColumn<QList<int>>("days");    // day offsets of successive check-ins
        QTest::addColumn<QList<int>>("credits"); // credits each one earns
        QTest::addColumn<QList<int>>("streaks");
        // Daily 5 plus the day-3 rule's 5 gives 10 on the third day; in the week row the day-7
        // rule's 15 gives 20, for a total of 55.
        QTest::newRow("three days") << QList<int>{0, 1, 2} << QList<int>{5, 5, 10} << QList<int>{1, 2, 3};
        QTest::newRow("a week") << QList<int>{0, 1, 2, 3, 4, 5, 6} << QList<int>{5, 5, 10, 5, 5, 5, 20}
                                << QList<int>{1, 2, 3, 4, 5, 6, 7};
        // Offsets 0, 1, 3 skip day 2, so the streak restarts at 1 and the day-3 bonus only comes
        // at offset 5.
        QTest::newRow("a gap restarts")
            << QList<int>{0, 1, 3, 4, 5} << QList<int>{5, 5, 5, 5, 10} << QList<int>{1, 2, 1, 2, 3};
        // Offsets 29 to 31 from 1 January land on 30 January, 31 January and 1 February, so the
        // streak must carry across the month change.
        QTest::newRow("across a month end")
            << QList<int>{29, 30, 31} << QList<int>{5, 5, 10} << QList<int>{1, 2, 3};
    }
    void streakEarnsTheRuleCredits()
    {
        QFETCH(QList<int>, days);
        QFETCH(QList<int>, credits);
        QFETCH(QList<int>, streaks);
        const QString session = freshUser();
        const QDateTime start(QDate(2025, 1, 1), QTime(10, 0));
        qint64 balance = 0;
        for (qsizetype i = 0; i < days.size(); ++i) {
            s->setClock(start.addDays(days[i]));
            const HttpResult r = checkIn(session);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
            QCOMPARE(r.data().value(QStringLiteral("points")).toInt(), credits[i]);
            QCOMPARE(r.data().value(QStringLiteral("continuous_days")).toInt(), streaks[i]);
            balance += credits[i];
            // Compared after every check-in, so a wrong award shows on the step that caused it,
            // not only in the total.
            QCOMPARE(s->credits(session), balance);
        }
        const QJsonObject st = status(session);
        QCOMPARE(st.value(QStringLiteral("today_checked")).toBool(), true);
        QCOMPARE(st.value(QStringLiteral("continuous_days")).toInt(), streaks.last());
        // The longest streak over the row, e.g. 7 in the week row, and 3 in the gap row even
        // though it fell back to 1 on the way.
        QCOMPARE(st.value(QStringLiteral("max_continuous_days")).toInt(),
                 *std::max_element(streaks.begin(), streaks.end()));
        QCOMPARE(st.value(QStringLiteral("total_points")).toInt(), balance);
    }

    void repeatOnTheSameDayIsRefused()
    {
        const QString session = freshUser();
        // 00:05 and 23:55 on the same date bracket the day, so the second call must count as the
        // same day.
        s->setClock(QDateTime(QDate(2025, 3, 10), QTime(0, 5)));
        QCOMPARE(checkIn(session).status, 200);
        s->setClock(QDateTime(QDate(2025, 3, 10), QTime(23, 55)));
        const HttpResult again = checkIn(session);
        QCOMPARE(again.status, 403);
        QCOMPARE(again.json().value(QStringLiteral("code")).toInt(), 403);
        QVERIFY(again.message().contains(QStringLiteral("今日已签到")));
        // Only the first check-in's 5 credits are on the balance, so the refused attempt awarded
        // nothing.
        QCOMPARE(s->credits(session), 5);
        // Just after midnight it is a new day.
        s->setClock(QDateTime(QDate(2025, 3, 11), QTime(0, 1)));
        QCOMPARE(checkIn(session).status, 200);
    }

    void statusShowsTheMonthAndAStreakStillAlive()
    {
        const QString session = freshUser();
        // Three days across the April–May boundary build a streak of 3.
        for (const QDate &d : {QDate(2025, 4, 29), QDate(2025, 4, 30), QDate(2025, 5, 1)}) {
            s->setClock(QDateTime(d, QTime(12, 0)));
            QCOMPARE(checkIn(session).status, 200);
        }
        // The next day, before checking in: the streak is still counted.
        s->setClock(QDateTime(QDate(2025, 5, 2), QTime(8, 0)));
        QJsonObject st = status(session);
        QCOMPARE(st.value(QStringLiteral("today_checked")).toBool(), false);
        QCOMPARE(st.value(QStringLiteral("continuous_days")).toInt(), 3);
        // Only dates of the current month are listed: on 2 May the two April check-ins are left
        // out.
        QCOMPARE(st.value(QStringLiteral("month_records")).toArray(),
                 QJsonArray{QStringLiteral("2025-05-01")});
        // A day later without a check-in the streak is gone.
        s->setClock(QDateTime(QDate(2025, 5, 3), QTime(8, 0)));
        st = status(session);
        QCOMPARE(st.value(QStringLiteral("continuous_days")).toInt(), 0);
        // The best streak is kept after the current one drops to 0.
        QCOMPARE(st.value(QStringLiteral("max_continuous_days")).toInt(), 3);
    }
};

QTEST_MAIN(CheckinTest)
#include "tst_checkin.moc"
