#include "main/qml_navigator.h"
#include "main/screen_registry.h"
#include "support/test_context.h"
#include "utils/spawn.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

class TestNavigator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routeTable_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("withArgument");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("login") << "/login" << false << true;
        QTest::newRow("home") << "/home" << false << true;
        QTest::newRow("picker") << "/location-picker" << false << true;
        QTest::newRow("wallpapers, not built yet") << "/wallpaper" << false << true;
        QTest::newRow("player with item") << "/video-player" << true << true;
        // The player cannot open without the video to play.
        QTest::newRow("player without item") << "/video-player" << false << false;
        QTest::newRow("chat without chart") << "/bazi-chat" << false << false;
        QTest::newRow("unknown") << "/nowhere" << false << false;
        // Dialogs and menu pages are screens too, but no routes.
        QTest::newRow("dialog name") << "SettingsDialog" << false << false;
        QTest::newRow("menu page name") << "BaziCalculatorPage" << false << false;
    }
    void routeTable()
    {
        QFETCH(QString, route);
        QFETCH(bool, withArgument);
        QFETCH(bool, accepted);
        QmlNavigator nav(nullptr);
        QSignalSpy spy(&nav, &QmlNavigator::routeRequested);
        nav.pushNamed(route, withArgument ? QVariant(QVariantMap{{QStringLiteral("id"), 1}}) : QVariant());
        QCOMPARE(spy.count(), accepted ? 1 : 0);
    }

    // The one table of screens holds together: files the module ships, one row per
    // name and kind, menu positions without gaps.
    void registryRows()
    {
        QSet<QString> seen;
        for (const Screen &s : ScreenRegistry::screens()) {
            const QString name = s.name.toString();
            QVERIFY2(!seen.contains(QString::number(int(s.kind)) + name), qPrintable(name));
            seen << QString::number(int(s.kind)) + name;
            QCOMPARE(name.startsWith(u'/'), s.kind == Screen::Kind::Route);
            if (s.built())
                QVERIFY2(QFile::exists(QStringLiteral(":/Lumora/") + s.file.toString()), qPrintable(name));
            // Dialogs are never menu pages; a menu-only page is in the menu.
            if (s.kind == Screen::Kind::Dialog)
                QVERIFY2(!s.menu.inMenu(), qPrintable(name));
            if (s.kind == Screen::Kind::Page)
                QVERIFY2(s.menu.inMenu(), qPrintable(name));
            if (s.menu.inMenu())
                QVERIFY(!s.menu.icon.isEmpty() && !s.menu.zh.isEmpty() && !s.menu.zhHant.isEmpty() && !s.menu.en.isEmpty());
        }
        const QList<const Screen *> menu = ScreenRegistry::menuScreens();
        QCOMPARE(menu.size(), 4);
        for (int i = 0; i < menu.size(); ++i)
            QCOMPARE(menu[i]->menu.position, i);

        // What the root view and the side menu read.
        ScreenRegistry registry;
        QCOMPARE(registry.routeFile(QStringLiteral("/home")), QStringLiteral("HomePage.qml"));
        QCOMPARE(registry.routeFile(QStringLiteral("/wallpaper")), QStringLiteral("WallpaperPage.qml"));
        QCOMPARE(registry.routeFile(QStringLiteral("SettingsDialog")), QString());
        QCOMPARE(registry.dialogFile(QStringLiteral("SettingsDialog")), QStringLiteral("SettingsDialog.qml"));
        QCOMPARE(registry.dialogFile(QStringLiteral("/home")), QString());
        const QVariantList entries = registry.menu();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].toMap().value(QStringLiteral("file")).toString(), QStringLiteral("BaziCalculatorPage.qml"));
        QCOMPARE(entries[1].toMap().value(QStringLiteral("zhHant")).toString(), QStringLiteral("八字解夢"));
        // One view in two places: the wallpaper route is also the third menu page.
        QCOMPARE(entries[2].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("/wallpaper"));
        QCOMPARE(entries[2].toMap().value(QStringLiteral("file")).toString(), QStringLiteral("WallpaperPage.qml"));
        QCOMPARE(entries[3].toMap().value(QStringLiteral("en")).toString(), QStringLiteral("Taoist Videos"));
    }

    void dialogAnswerReachesTheWaitingCode()
    {
        QmlNavigator nav(nullptr);
        nav.attach(true);
        QSignalSpy requested(&nav, &QmlNavigator::dialogRequested);
        QVariant answer;
        bool done = false;
        spawn([](QmlNavigator *n, QVariant *out, bool *finished) -> QCoro::Task<> {
            DialogRequest request{.name = QStringLiteral("SettingsDialog")};
            *out = co_await n->showDialog(std::move(request));
            *finished = true;
        }(&nav, &answer, &done));
        QCOMPARE(requested.count(), 1);
        const int id = requested.first().at(0).toInt();
        nav.dialogFinished(id + 100, QStringLiteral("other dialog"));
        QVERIFY(!done);
        nav.dialogFinished(id, QStringLiteral("yes"));
        QTRY_VERIFY(done);
        QCOMPARE(answer.toString(), QStringLiteral("yes"));
    }

    // A picker screen answers the code that pushed it, once, when it leaves.
    void pushedScreenAnswersItsCaller()
    {
        QmlNavigator nav(nullptr);
        nav.attach(true);
        QSignalSpy requested(&nav, &QmlNavigator::routeRequested);
        QVariant answer = QStringLiteral("unset");
        bool done = false;
        spawn([](QmlNavigator *n, QVariant *out, bool *finished) -> QCoro::Task<> {
            *out = co_await n->pushNamedForResult(QStringLiteral("/location-picker"), QStringLiteral("北京"));
            *finished = true;
        }(&nav, &answer, &done));
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).toString(), QStringLiteral("push"));
        const int id = requested.first().at(3).toInt();
        QVERIFY(id > 0);
        nav.routeFinished(id, QVariantMap{{QStringLiteral("country"), QStringLiteral("中国")}});
        nav.routeFinished(id, QStringLiteral("late second answer"));
        QTRY_VERIFY(done);
        QCOMPARE(answer.toMap().value(QStringLiteral("country")).toString(), QStringLiteral("中国"));
    }

    void nothingIsShownWithoutARootView()
    {
        QmlNavigator nav(nullptr);
        QSignalSpy dialogs(&nav, &QmlNavigator::dialogRequested);
        QSignalSpy messages(&nav, &QmlNavigator::messageRequested);
        bool done = false;
        spawn([](QmlNavigator *n, bool *finished) -> QCoro::Task<> {
            DialogRequest request{.name = QStringLiteral("SettingsDialog")};
            const QVariant a = co_await n->showDialog(std::move(request));
            *finished = !a.isValid();
        }(&nav, &done));
        nav.showMessageBar(QStringLiteral("hello"));
        QTRY_VERIFY(done);
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(nav.language(), UiLanguage::En);
    }
};

QTEST_GUILESS_MAIN(TestNavigator)
#include "test_navigator.moc"
