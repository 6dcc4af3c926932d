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
};

QTEST_GUILESS_MAIN(TestE2eFoundation)
#include "test_e2e_foundation.moc"
