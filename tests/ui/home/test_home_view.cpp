#include "support/view_harness.h"
#include "utils/timing.h"

#include <QTest>

namespace {

// A remembered session as a previous run leaves it.
void arrangeRememberedSession(ViewHarness &h, const QString &avatar = {})
{
    PreferencesStore &p = *h.ctx.preferences;
    p.setBool(QStringLiteral("rememberMe"), true);
    p.setBool(QStringLiteral("isLoggedIn"), true);
    p.setString(QStringLiteral("userName"), QStringLiteral("林小明"));
    p.setString(QStringLiteral("email"), QStringLiteral("lin@example.com"));
    p.setInt(QStringLiteral("integral"), 1280);
    if (!avatar.isEmpty())
        p.setString(QStringLiteral("avatar"), avatar);
    h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("session-tok"));
}

} // namespace

// The home page on the real window: splash to home for a remembered session, the
// header's user area, the side menu, the theme button; a PNG per theme and language.
class TestHomeView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { Timing::setScale(0.01); }
    void cleanup() { Timing::setScale(1.0); }

    void rememberedSessionInEveryThemeAndLanguage()
    {
        ViewHarness h;
        arrangeRememberedSession(h, QStringLiteral("/no/such/avatar.png"));
        QVERIFY(h.start());
        QTRY_COMPARE(h.navigator->currentRoute(), QStringLiteral("/home"));
        QTRY_VERIFY(h.findItem(QStringLiteral("headerUserName")) && h.stackSettled());
        QCOMPARE(h.textOf(QStringLiteral("headerUserName")), QStringLiteral("林小明"));
        QCOMPARE(h.textOf(QStringLiteral("headerIntegral")), QStringLiteral("1280"));
        QVERIFY(h.findItem(QStringLiteral("checkInButton")));

        // The side menu's labels come from the screen registry and follow the language.
        if (!h.everyLook({
                .shot = QStringLiteral("home"),
                .texts = {{"menuLabel0", "八字排盘", "八字排盤", "BaZi Chart"},
                          {"menuLabel1", "八字解梦", "八字解夢", "Ask Dreams"},
                          {"menuLabel2", "道教壁纸", "道教壁紙", "Taoist Screens"},
                          {"menuLabel3", "道家视频", "道家視頻", "Taoist Videos"},
                          {{}, "道教文化研究与共享", "道教文化研究與共享", "Taoist Culture Research and Sharing"}},
                .enter = [&](const Look &) { QVERIFY(h.findItem(QStringLiteral("baziCalculatorPage"))); },
            }))
            return;

        // Collapsing the rail keeps the destinations; choosing one swaps the page.
        QVERIFY(h.click(QStringLiteral("menuToggle")));
        QTRY_VERIFY(!h.menu->isExpanded());
        QVERIFY(h.click(QStringLiteral("menuItem3")));
        QTRY_COMPARE(h.menu->currentIndex(), 3);
        QTRY_VERIFY(h.findItem(QStringLiteral("videoPage")));
        QVERIFY(!h.findItem(QStringLiteral("baziCalculatorPage")));
        h.settle(300);
        h.grab(QStringLiteral("home-collapsed-dark-en"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // Tab reaches every menu entry and then the collapse toggle, each marked while
    // the keyboard is on it; Enter and Space choose.
    void sideMenuByKeyboard()
    {
        ViewHarness h;
        arrangeRememberedSession(h);
        QVERIFY(h.start());
        QTRY_COMPARE(h.navigator->currentRoute(), QStringLiteral("/home"));
        QTRY_VERIFY(h.findItem(QStringLiteral("menuToggle")) && h.stackSettled());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("en"));
        // Keys go to the window that has the keyboard, as start-up asks for it.
        h.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(h.window));

        const QStringList targets{"menuItem0", "menuItem1", "menuItem2", "menuItem3", "menuToggle"};
        const auto focused = [&]() -> QString {
            QQuickItem *item = h.window->activeFocusItem();
            return item && targets.contains(item->objectName()) ? item->objectName() : QString();
        };
        // Walks the tab chain until `name` has the focus; false when it never does.
        const auto tabTo = [&](const QString &name) {
            for (int i = 0; i < 60 && focused() != name; ++i)
                QTest::keyClick(h.window, Qt::Key_Tab);
            return focused() == name;
        };
        QStringList order;
        for (int i = 0; i < 60 && order.size() < targets.size(); ++i) {
            QTest::keyClick(h.window, Qt::Key_Tab);
            const QString name = focused();
            if (!name.isEmpty() && !order.contains(name)) {
                order << name;
                QVERIFY2(h.findItem(name)->property("visualFocus").toBool(), qPrintable(name));
            }
        }
        QCOMPARE(order, targets);
        QVERIFY(h.findItem(QStringLiteral("menuToggleFocus")));

        QVERIFY(tabTo(QStringLiteral("menuItem2")));
        QVERIFY(!h.findItem(QStringLiteral("menuToggleFocus")));
        h.settle(200);
        h.grab(QStringLiteral("home-menu-keyboard-focus"));
        QTest::keyClick(h.window, Qt::Key_Return);
        QTRY_COMPARE(h.menu->currentIndex(), 2);
        QTRY_VERIFY(h.findItem(QStringLiteral("wallpaperPage")));
        QVERIFY(tabTo(QStringLiteral("menuItem1")));
        QTest::keyClick(h.window, Qt::Key_Space);
        QTRY_COMPARE(h.menu->currentIndex(), 1);

        QVERIFY(tabTo(QStringLiteral("menuToggle")));
        QVERIFY(h.findItem(QStringLiteral("menuToggleFocus")));
        QTest::keyClick(h.window, Qt::Key_Space);
        QTRY_VERIFY(!h.menu->isExpanded());
        QTest::keyClick(h.window, Qt::Key_Enter);
        QTRY_VERIFY(h.menu->isExpanded());
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The splash screen's logo block is built after the screen's first frame: it must
    // still come, with the spinner, while the session check runs.
    void splashShowsLogoBlockAfterFirstFrame()
    {
        Timing::setScale(1.0); // 3.5 s of splash screen
        ViewHarness h;
        QVERIFY(h.start());
        QVERIFY(h.findItem(QStringLiteral("splashScreen")));
        QTRY_VERIFY(h.findItem(QStringLiteral("splashTitle")));
        QCOMPARE(h.textOf(QStringLiteral("splashTitle")), QStringLiteral("Lumora Ai"));
        QVERIFY(h.findItem(QStringLiteral("splashSpinner")));
        QCOMPARE(h.navigator->currentRoute(), QStringLiteral("/splash"));
        h.settle(1000); // the fade-in
        h.grab(QStringLiteral("splash-light-en"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void loggedOutHeaderShowsOnlyMemberCentre()
    {
        Timing::setScale(1.0); // the splash screen stays while the test looks at home
        ViewHarness h;
        QVERIFY(h.start());
        h.navigator->pushNamed(QStringLiteral("/home"));
        QTRY_VERIFY(h.findItem(QStringLiteral("memberCenterButton")));
        h.settle();
        QVERIFY(!h.findItem(QStringLiteral("headerUserName")));
        QVERIFY(!h.findItem(QStringLiteral("headerIntegral")));
        QVERIFY(!h.findItem(QStringLiteral("checkInButton")));
        h.grab(QStringLiteral("home-logged-out"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void themeButtonOnDarkSystem()
    {
        ViewHarness h;
        h.systemTheme->setOverride(true); // the desktop is dark, no mode stored
        arrangeRememberedSession(h);
        QVERIFY(h.start());
        QTRY_COMPARE(h.navigator->currentRoute(), QStringLiteral("/home"));
        QTRY_VERIFY(h.findItem(QStringLiteral("themeButton")) && h.stackSettled());
        QVERIFY(h.theme->isDarkMode());
        // The moon shows in system mode too; pressing it stores dark (nothing visible changes).
        QCOMPARE(h.findItem(QStringLiteral("themeButton"))->property("iconName").toString(), QStringLiteral("dark_mode"));
        QVERIFY(h.click(QStringLiteral("themeButton")));
        QTRY_COMPARE(h.ctx.preferences->getString(QStringLiteral("theme_mode")), QStringLiteral("ThemeMode.dark"));
        QVERIFY(h.theme->isDarkMode());
        QCOMPARE(h.findItem(QStringLiteral("themeButton"))->property("iconName").toString(), QStringLiteral("light_mode"));
    }
};

QTEST_MAIN(TestHomeView)
#include "test_home_view.moc"
