#include "main/qml_navigator.h"
#include "support/test_context.h"
#include "utils/spawn.h"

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
        QTest::newRow("player with item") << "/video-player" << true << true;
        // The player cannot open without the video to play.
        QTest::newRow("player without item") << "/video-player" << false << false;
        QTest::newRow("chat without chart") << "/bazi-chat" << false << false;
        QTest::newRow("unknown") << "/nowhere" << false << false;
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
