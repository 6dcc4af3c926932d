// The menu holder, the splash screen's timed check and the sub-page bar's credit
// refresh, on the scaled clock with a recording navigator.
#include "../api/api_fixture.h"
#include "pages/shell/splash_screen_state.h"
#include "providers/menu_provider.h"
#include "providers/user_provider.h"
#include "utils/timing.h"
#include "widgets/common/header_with_back_state.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Checks the menu holder's change signals, the splash screen's timed route choice, and the
// sub-page bar's credit refresh. All of them run on the 1 % clock, with a recording navigator.
class HomeStateTest : public QObject
{
    Q_OBJECT
private slots:
    // A 1 % scale shortens the splash's minimum and after-load waits enough for the test to run
    // quickly.
    void init() { Timing::setScale(0.01); }
    void cleanup() { Timing::setScale(1); }

    void menuNotifiesOnlyOnChange();
    void splashLeadsToLoginOrHome_data();
    void splashLeadsToLoginOrHome();
    void splashClosedEarlyDoesNotNavigate();
    void subPageRefreshShowsBalance_data();
    void subPageRefreshShowsBalance();
    void subPageRefreshClosedMeanwhileShowsNoResult();
};

void HomeStateTest::menuNotifiesOnlyOnChange()
{
    MenuProvider menu(nullptr);
    QSignalSpy index(&menu, &MenuProvider::currentIndexChanged);
    QSignalSpy expanded(&menu, &MenuProvider::isExpandedChanged);
    // Setting the index it already holds, 0, emits nothing.
    menu.setCurrentIndex(0);
    QVERIFY(index.isEmpty());
    menu.setCurrentIndex(2);
    QCOMPARE(menu.currentIndex(), 2);
    QVERIFY(!index.isEmpty());
    QVERIFY(expanded.isEmpty());
    // The menu starts expanded, and an index change leaves it so without emitting
    // isExpandedChanged.
    QVERIFY(menu.isExpanded());
    index.clear();
    // Toggling collapses the menu and emits only the expanded signal, never the index one.
    menu.toggleMenu();
    QVERIFY(!menu.isExpanded());
    QVERIFY(!expanded.isEmpty());
    QVERIFY(index.isEmpty());
}

void HomeStateTest::splashLeadsToLoginOrHome_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("route");
    QTest::newRow("first start") << false << QStringLiteral("/login");
    QTest::newRow("remembered session") << true << QStringLiteral("/home");
}

void HomeStateTest::splashLeadsToLoginOrHome()
{
    QFETCH(bool, remembered);
    QFETCH(QString, route);

    ApiFixture f;
    // Seeds what a remembered login leaves behind: the flags, the name, the e-mail and the stored
    // api_token.
    if (remembered) {
        f.ctx.preferences->setBool(QStringLiteral("rememberMe"), true);
        f.ctx.preferences->setBool(QStringLiteral("isLoggedIn"), true);
        f.ctx.preferences->setString(QStringLiteral("userName"), QStringLiteral("Lin"));
        f.ctx.preferences->setString(QStringLiteral("email"), QStringLiteral("lin@example.com"));
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("tok"));
    }
    UserProvider user(nullptr);
    SplashScreenState splash;
    QElapsedTimer clock;
    clock.start();
    qint64 spinnerGoneAt = -1;
    // Records the time of the last loading change, the moment the spinner goes.
    connect(&splash, &SplashScreenState::loadingChanged, this, [&] { spinnerGoneAt = clock.elapsed(); });
    splash.start();

    QVERIFY(waitUntil([&] { return !f.ctx.navigator.routes.isEmpty(); }));
    const qint64 navigatedAt = clock.elapsed();
    // The first route is a replace, so the splash does not stay on the navigation stack.
    QCOMPARE(f.ctx.navigator.routes.first().op, QStringLiteral("replace"));
    QCOMPARE(f.ctx.navigator.lastRoute(), route);
    // At least 2.5 s + 1 s on the scaled clock; the spinner goes 1 s before leaving.
    // (Timers may fire up to 5 % early.)
    QVERIFY(spinnerGoneAt >= Timing::scaled(Timing::splashMinimum).count() * 0.9);
    QVERIFY(navigatedAt - spinnerGoneAt >= Timing::scaled(Timing::splashAfterLoad).count() * 0.9);
    QCOMPARE(f.backend.requests().size(), 0); // a remembered session needs no request
}

void HomeStateTest::splashClosedEarlyDoesNotNavigate()
{
    ApiFixture f;
    UserProvider user(nullptr);
    auto splash = std::make_unique<SplashScreenState>();
    splash->start();
    // The splash is closed halfway through its minimum display time.
    QTest::qWait(int(Timing::scaled(Timing::splashMinimum).count()) / 2);
    splash.reset();
    // The wait lasts twice the whole splash sequence; a destroyed splash must not navigate.
    QTest::qWait(int(Timing::scaled(Timing::splashMinimum + Timing::splashAfterLoad).count()) * 2);
    QVERIFY(f.ctx.navigator.routes.isEmpty());
}

void HomeStateTest::subPageRefreshShowsBalance_data()
{
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qint64>("balance");
    QTest::newRow("refreshed") << false << QStringLiteral("Points: 64") << qint64(64);
    // Three failed attempts keep the old balance, which is no refreshed balance.
    QTest::newRow("every attempt fails") << true << QStringLiteral("Failed to refresh points") << qint64(0);
}

void HomeStateTest::subPageRefreshShowsBalance()
{
    QFETCH(bool, serverFails);
    QFETCH(QString, result);
    QFETCH(qint64, balance);
    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    // Every integral call fails with HTTP 500, or every one succeeds with data 64.
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                         serverFails ? FakeReply::json({}, 500)
                                     : FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), 64}}));
    UserProvider user(nullptr);
    runTask(user.initializeAuth());
    HeaderWithBackState bar;
    // Awaited, so both messages have been shown by the time the comparisons run.
    runTask(bar.refreshCredits());
    QCOMPARE(f.ctx.navigator.messageTexts(), QStringList({QStringLiteral("Loading..."), result}));
    QCOMPARE(f.ctx.navigator.messages.last().kind, serverFails ? MessageKind::Error : MessageKind::Info);
    // The balance is 0 on failure, because no refreshed value was ever stored.
    QCOMPARE(user.integral(), balance);
}

void HomeStateTest::subPageRefreshClosedMeanwhileShowsNoResult()
{
    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                         FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), 64}}, 200, 200));
    UserProvider user(nullptr);
    runTask(user.initializeAuth());
    auto bar = std::make_unique<HeaderWithBackState>();
    // Started without awaiting, so the bar can be destroyed while its request is on the way.
    bar->refresh();
    QVERIFY(f.backend.waitForRequest("GET", QStringLiteral("/api/bazi/integral")));
    bar.reset();
    // The user's balance is still updated after the bar is gone.
    QVERIFY(waitUntil([&] { return user.integral() == 64; }));
    QTest::qWait(50);
    // After the bar's destruction no result message follows the "Loading..." one.
    QCOMPARE(f.ctx.navigator.messageTexts(), QStringList({QStringLiteral("Loading...")}));
}

QTEST_GUILESS_MAIN(HomeStateTest)
#include "test_home_state.moc"
