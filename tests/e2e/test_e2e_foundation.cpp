#include "e2e_session.h"

#include <QDate>
#include <QFile>
#include <QTest>

// The real app against the real local backend: it starts on the splash screen with
// valid settings, leads a first-time user to the login page, and writes today's log.
class TestE2eFoundation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartEndsOnLoginPage()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("1")}));
        QVERIFY(s.waitFor(QStringLiteral("splashScreen")));
        QCOMPARE(s.route(), QStringLiteral("/splash"));
        QVERIFY(!s.call({{"cmd", "exists"}, {"objectName", "settingsError"}}).value("exists").toBool());
        s.screenshot(QStringLiteral("first-screen"));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        s.stopApp();

        const QString log = s.homePath() + QStringLiteral("/Documents/logs/") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
        QVERIFY(file.readAll().contains("应用启动"));
    }

    // Two copies would share one keyring entry: a second launch brings the running
    // window to the front and leaves at once.
    void aSecondLaunchHandsOverToTheRunningCopy()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        s.setEnvironmentValue(QStringLiteral("LUMORA_INSTANCE_SOCKET"), s.homePath() + QStringLiteral("/instance.sock"));
        // The automation mode runs beside other copies unless told to take part.
        QVERIFY(s.startApp({QStringLiteral("--single-instance")}));
        QVERIFY(s.waitFor(QStringLiteral("splashScreen")));

        QCOMPARE(s.runAnotherCopy({}), 0);
        QCOMPARE(s.runAnotherCopy({}), 0);
        // The running copy carries on.
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        s.stopApp();

        const QString log = s.homePath() + QStringLiteral("/Documents/logs/") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(text.count(QStringLiteral("另一次启动请求显示已运行的窗口")), 2);
        QCOMPARE(text.count(QStringLiteral("已有运行中的副本，已请其显示窗口")), 2);
    }
};

QTEST_GUILESS_MAIN(TestE2eFoundation)
#include "test_e2e_foundation.moc"
