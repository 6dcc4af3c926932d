/*
 * Drives the real app and a local server through E2eSession to check dream interpretation from the
 * form to the stored record. Two free helpers open the dream page from the menu and then fill and
 * submit the form. Each slot builds its own session, sets the server's dream duration through a
 * test hook, starts the app at time scale 0.2 and logs in. The first slot follows a successful
 * dream through progress, result, saving, history after a restart and deletion, and checks that
 * the balance drops. The second slot makes the next dream fail and checks the error text and that
 * the balance returns to its starting value.
 */
#include "e2e_session.h"

#include <QTest>

namespace {

// Shared dream text; the first test later looks for a fragment of it in the reopened record to
// prove the same dream came back.
const QString kDream = QStringLiteral("I dreamed of climbing a misty mountain to a temple with an open gate.");

// Logged in (remembered) on the home page, then over to the dream page in the menu.
bool openDreamPage(E2eSession &s)
{
    // Expects the home page with the menu already showing; true only when the click lands and the
    // form's name field appears.
    return s.click(QStringLiteral("menuItem1")) && s.waitFor(QStringLiteral("dreamName"));
}

// The && chain stops at the first step that fails, so later fields are not typed and the result
// route is not waited for; a good run ends on the result route within 30 s.
bool submitDream(E2eSession &s, const QString &name)
{
    return s.type(QStringLiteral("dreamName"), name) && s.type(QStringLiteral("dreamContent"), kDream) &&
           s.click(QStringLiteral("dreamSubmit")) && s.waitForRoute(QStringLiteral("/dream-result"), 30000);
}

} // namespace

// The dream road: the demo account describes a dream, watches the progress, reads
// the interpretation, keeps it, finds it in the history after a restart and deletes
// it; a dream the server cannot finish shows its error and costs nothing.
class TestE2eDream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dreamInterpretedKeptAndDeleted()
    {
        // The same arguments are passed to both app starts in this slot, so the restarted app runs
        // at the same scale.
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("0.2")};
        E2eSession s;
        QVERIFY(s.startServer());
        // Long enough to see the bar move; polls come every 400 ms at this scale.
        QVERIFY(s.serverHook(QStringLiteral("/__test/clock"),
                             {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("dream_ms"), 6000}}}}));
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        // The final true logs in remembered; the restart below relies on this to reach /home with
        // no login step.
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), true));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        // Waits for a positive balance before reading it, so the baseline is not taken from a
        // header that has not loaded yet.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt() > 0, 10000);
        const int before = s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt();

        QVERIFY(openDreamPage(s));
        s.screenshot(QStringLiteral("dream-01-form"));
        QVERIFY(submitDream(s, QStringLiteral("Lin Dao")));

        // The bar moves forward while the server works, then the interpretation.
        QVERIFY(s.waitFor(QStringLiteral("dreamProgressBar")));
        const auto percent = [&] {
            // Drops the last character of the progress text and parses the rest, for example "42%"
            // gives 42; text that does not parse gives 0.
            return s.property(QStringLiteral("dreamProgressText"), QStringLiteral("text")).toString().chopped(1).toInt();
        };
        // More than 20 shows the bar really advanced; with a 6000 ms dream there is time to catch
        // it before the result replaces it.
        QTRY_VERIFY_WITH_TIMEOUT(percent() > 20, 10000);
        const int seen = percent();
        s.screenshot(QStringLiteral("dream-02-progress"));
        QVERIFY(s.waitFor(QStringLiteral("dreamMarkdown"), 30000));
        // A value below 100 proves the bar was seen mid-way and not only at its end.
        QVERIFY(seen < 100);
        QCOMPARE(s.property(QStringLiteral("dreamInfoName"), QStringLiteral("text")).toString(),
                 QStringLiteral("Lin Dao的解梦"));
        QVERIFY(s.property(QStringLiteral("dreamMarkdown"), QStringLiteral("text")).toString().size() > 100);
        QTest::qWait(500);
        s.screenshot(QStringLiteral("dream-03-interpretation"));

        // Kept, and found in the history.
        QVERIFY(s.click(QStringLiteral("dreamSave")));
        QTest::qWait(500);
        QVERIFY(s.click(QStringLiteral("dreamViewHistory")));
        QVERIFY(s.waitForRoute(QStringLiteral("/dream-history")));
        QVERIFY(s.waitFor(QStringLiteral("dreamRecord_0")));
        QCOMPARE(s.property(QStringLiteral("dreamRecordName_0"), QStringLiteral("text")).toString(),
                 QStringLiteral("Lin Dao"));
        s.screenshot(QStringLiteral("dream-04-history"));
        // One interpretation's price was charged once.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt() < before,
                                 10000);
        // Only the app stops; the session and its server stay up, so the saved record and the
        // remembered login survive the restart.
        s.stopApp();

        // After a restart the record opens again, then goes.
        QVERIFY(s.startApp(fast));
        // No login here: the remembered login from the first start should lead straight to /home.
        QVERIFY(s.waitForRoute(QStringLiteral("/home"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QVERIFY(openDreamPage(s));
        QVERIFY(s.click(QStringLiteral("dreamHistory")));
        QVERIFY(s.waitForRoute(QStringLiteral("/dream-history")));
        QVERIFY(s.waitFor(QStringLiteral("dreamRecord_0")));
        QVERIFY(s.click(QStringLiteral("dreamRecord_0")));
        QVERIFY(s.waitForRoute(QStringLiteral("/dream-result")));
        QVERIFY(s.waitFor(QStringLiteral("dreamMarkdown")));
        // The reopened record must carry the submitted dream text, not just any record in slot 0.
        QVERIFY(s.property(QStringLiteral("dreamInfoContent"), QStringLiteral("text")).toString().contains(
            QStringLiteral("misty mountain")));
        QVERIFY(s.click(QStringLiteral("dreamViewHistory")));
        QVERIFY(s.waitForRoute(QStringLiteral("/dream-history")));
        QVERIFY(s.waitFor(QStringLiteral("dreamRecordDelete_0")));
        QVERIFY(s.click(QStringLiteral("dreamRecordDelete_0")));
        QVERIFY(s.waitFor(QStringLiteral("confirmOk")));
        // A short pause so the confirm dialog is ready to take the click.
        QTest::qWait(300);
        QVERIFY(s.click(QStringLiteral("confirmOk")));
        // The empty view appears once the only record has been deleted.
        QVERIFY(s.waitFor(QStringLiteral("dreamHistoryEmpty")));
        s.screenshot(QStringLiteral("dream-05-history-empty"));
        s.stopApp();
    }

    // The hook sets a 1000 ms dream and fail_next_dreams to 1, so the first dream submitted in
    // this slot fails.
    void failedDreamShowsItsErrorAndRefunds()
    {
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("0.2")};
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.serverHook(QStringLiteral("/__test/clock"),
                             {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("dream_ms"), 1000}}},
                              {QStringLiteral("fail_next_dreams"), 1}}));
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        // Logged in without remembering, since this slot never restarts the app.
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), false));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt() > 0, 10000);
        const int before = s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt();

        QVERIFY(openDreamPage(s));
        QVERIFY(submitDream(s, QStringLiteral("Lin Dao")));
        QVERIFY(s.waitFor(QStringLiteral("dreamErrorView"), 30000));
        // The error text is compared exactly, so any change to the wording breaks this check.
        QCOMPARE(s.property(QStringLiteral("dreamErrorText"), QStringLiteral("text")).toString(),
                 QStringLiteral("The interpretation could not be completed; the charge was returned"));
        s.screenshot(QStringLiteral("dream-06-error"));
        QVERIFY(s.click(QStringLiteral("dreamErrorBack")));
        QVERIFY(s.waitFor(QStringLiteral("dreamName")));
        // The balance shown is the server's again, with the whole price returned.
        QVERIFY(s.click(QStringLiteral("menuItem0")));
        // Repeats the comparison for up to 10 s until the header shows exactly the starting
        // balance.
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt(), before,
                                  10000);
        s.stopApp();
    }
};

// QTEST_MAIN builds a GUI application, unlike the GUI-less main of the other suites, then runs
// both slots in declaration order.
QTEST_MAIN(TestE2eDream)
#include "test_e2e_dream.moc"
