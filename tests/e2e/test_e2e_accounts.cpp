/*
 * Runs one end-to-end test of a new account against a fresh backend and the real app, driven only
 * through E2eSession's automation calls. The server is started before the app, and every step
 * waits for a route, an object or a dialog state before acting, because clicks and typing fail
 * while a dialog is still opening or closing. The two helpers support the checks: shownBalance
 * turns the header's balance label into a number, and filesContaining scans the app's home folder
 * for the saved session token. That scan runs only after the app has been stopped for the last
 * time.
 */
#include "e2e_session.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Files under root whose bytes contain needle.
QStringList filesContaining(const QString &root, const QByteArray &needle)
{
    QStringList hits;
    // Hidden and system files are included and subfolders are walked, so a token inside a
    // dot-folder or a nested cache is found too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped without notice, and each file is read whole into
        // memory before the search.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits << file.fileName();
    }
    // Empty when nothing matches, including when root does not exist.
    return hits;
}

qint64 shownBalance(E2eSession &s)
{
    // toLongLong gives 0 for an empty or non-numeric label, so a header that has not filled in yet
    // reads as a balance of 0.
    return s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toString().toLongLong();
}

} // namespace

// A new user's first road through the real app and the real local backend:
// splash, login page, registration, login, home, daily check-in, member centre,
// logout; then a remembered login that survives a restart of the app.
class TestE2eAccounts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registerLoginCheckInLogoutAndRestart()
    {
        const QString email = QStringLiteral("walker%1@example.com").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        const QString password = QStringLiteral("dao2026ok");
        // The same argument list is passed again at the restart, so both runs use the same time
        // scale.
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("1")};

        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitFor(QStringLiteral("splashScreen")));
        s.screenshot(QStringLiteral("accounts-01-splash"));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        s.screenshot(QStringLiteral("accounts-02-login"));

        // Register.
        QVERIFY(s.click(QStringLiteral("openRegister")));
        QVERIFY(s.waitForDialog(QStringLiteral("registerDialog")));
        QVERIFY(s.type(QStringLiteral("registerName"), QStringLiteral("Walker")));
        QVERIFY(s.type(QStringLiteral("registerEmail"), email));
        QVERIFY(s.type(QStringLiteral("registerPassword"), password));
        QVERIFY(s.type(QStringLiteral("registerConfirm"), password));
        s.screenshot(QStringLiteral("accounts-03-register"));
        QVERIFY(s.click(QStringLiteral("registerSubmit")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("registerDialog")));

        // Log in (not remembered).
        QVERIFY(s.logIn(email, password, false));
        QVERIFY(s.waitFor(QStringLiteral("headerUserName")));
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("headerUserName"), QStringLiteral("text")).toString(),
                                  QStringLiteral("Walker"), 10000);
        // Read only after the user name has appeared, so the label reflects the logged-in account
        // rather than an empty header.
        const qint64 before = shownBalance(s);
        s.screenshot(QStringLiteral("accounts-04-home"));

        // Daily check-in: the balance rises, then the dialog says it is done for today.
        QVERIFY(s.click(QStringLiteral("checkInButton")));
        QVERIFY(s.waitForDialog(QStringLiteral("checkInDialog")));
        // The submit button is polled until it is enabled; clicking it earlier would not start a
        // check-in.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("checkInSubmit"), QStringLiteral("enabled")).toBool(), 10000);
        QVERIFY(s.click(QStringLiteral("checkInSubmit")));
        // Only a rise is checked, not its size: any balance above before passes.
        QTRY_VERIFY_WITH_TIMEOUT(shownBalance(s) > before, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.property(QStringLiteral("checkInSubmit"), QStringLiteral("enabled")).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("checkInSubmit"), QStringLiteral("text")).toString()
                                     .contains(QStringLiteral("Already checked in today")), 10000);
        s.screenshot(QStringLiteral("accounts-05-checked-in"));
        QVERIFY(s.click(QStringLiteral("checkInClose")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("checkInDialog")));

        // Opened again, the server's status keeps today's check-in done.
        const qint64 after = shownBalance(s);
        QVERIFY(s.click(QStringLiteral("checkInButton")));
        QVERIFY(s.waitForDialog(QStringLiteral("checkInDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("checkInSubmit"), QStringLiteral("text")).toString()
                                     .contains(QStringLiteral("Already checked in today")), 10000);
        // A plain check rather than a polled one: once the text says the check-in is done, the
        // button must already be disabled.
        QVERIFY(!s.property(QStringLiteral("checkInSubmit"), QStringLiteral("enabled")).toBool());
        // The reopened dialog must not add credits; for example, with after at 120, the label must
        // still read 120.
        QCOMPARE(shownBalance(s), after);
        QVERIFY(s.click(QStringLiteral("checkInClose")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("checkInDialog")));

        // Member centre, then logout with confirmation.
        QVERIFY(s.click(QStringLiteral("memberCenterButton")));
        QVERIFY(s.waitForDialog(QStringLiteral("memberCenterDialog")));
        s.screenshot(QStringLiteral("accounts-06-member-centre"));
        QVERIFY(s.click(QStringLiteral("memberLogout")));
        QVERIFY(s.waitForDialog(QStringLiteral("logoutConfirmDialog")));
        QVERIFY(s.click(QStringLiteral("logoutConfirm")));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        // The member centre's closing transition still holds the input.
        QVERIFY(s.waitForDialogClosed(QStringLiteral("memberCenterDialog")));
        s.screenshot(QStringLiteral("accounts-07-logged-out"));

        // A remembered login survives a restart and skips the login page.
        QVERIFY(s.type(QStringLiteral("loginEmail"), email));
        QVERIFY(s.type(QStringLiteral("loginPassword"), password));
        QVERIFY(s.click(QStringLiteral("rememberMe")));
        QVERIFY(s.click(QStringLiteral("loginButton")));
        // Kept in a variable so the failure screenshot can be taken before QVERIFY ends the test.
        const bool home = s.waitForRoute(QStringLiteral("/home"), 30000);
        if (!home)
            s.screenshot(QStringLiteral("accounts-failed-second-login"));
        QVERIFY(home);
        const QString token = E2eSession::savedSessionToken();
        // Requiring at least 16 characters rejects an empty value and keeps the later file scan
        // from matching a short string by chance.
        QVERIFY2(token.size() >= 16, "the session token is in the keyring");
        // The app must be stopped before startApp launches it again on the same home folder.
        s.stopApp();

        QVERIFY(s.startApp(fast));
        QStringList routes;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString r = s.route();
                if (!r.isEmpty() && (routes.isEmpty() || routes.last() != r))
                    routes << r;
                return r == QLatin1String("/home");
            }(),
            20000);
        // The recorded route list is the failure message, showing how the app got to /home.
        QVERIFY2(!routes.contains(QStringLiteral("/login")), qPrintable(routes.join(QLatin1Char(' '))));
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("headerUserName"), QStringLiteral("text")).toString(),
                                  QStringLiteral("Walker"), 10000);
        s.screenshot(QStringLiteral("accounts-08-restarted-home"));
        s.stopApp();

        // The token lives only in the keyring: not in the preferences, the log or any
        // other file the app wrote.
        const QStringList leaks = filesContaining(s.homePath(), token.toUtf8());
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }
};

// The test process runs without a GUI; only the app it launches shows windows.
QTEST_GUILESS_MAIN(TestE2eAccounts)
#include "test_e2e_accounts.moc"
