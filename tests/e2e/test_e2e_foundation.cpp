#include "e2e_session.h"

#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QTest>

// The real app against the real local backend: it starts on its first screen with
// valid settings, the settings dialog changes theme and language live, and both
// survive a restart of the app process.
class TestE2eFoundation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsAndKeepsSettingsAcrossRestart()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("0.1")}));
        QVERIFY(s.waitForRoute(QStringLiteral("/splash")));
        QVERIFY(s.waitFor(QStringLiteral("openSettings")));
        QVERIFY(!s.call({{"cmd", "exists"}, {"objectName", "settingsError"}}).value("exists").toBool());
        s.screenshot(QStringLiteral("first-screen"));

        QVERIFY(s.click(QStringLiteral("openSettings")));
        QVERIFY(s.waitFor(QStringLiteral("languageZhHant")));
        QCOMPARE(s.property(QStringLiteral("settingsCancel"), QStringLiteral("text")).toString(), QStringLiteral("Cancel"));
        QVERIFY(s.click(QStringLiteral("languageZhHant")));
        QVERIFY(s.click(QStringLiteral("themeDark")));
        QTRY_COMPARE(s.property(QStringLiteral("settingsConfirm"), QStringLiteral("text")).toString(),
                     QStringLiteral("確定"));
        QTRY_VERIFY(s.property(QStringLiteral("themeDark"), QStringLiteral("marked")).toBool());
        QTest::qWait(400);
        s.screenshot(QStringLiteral("settings-dark-zh_Hant"));

        s.stopApp();
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("0.1")}));
        QVERIFY(s.waitFor(QStringLiteral("openSettings")));
        QVERIFY(s.click(QStringLiteral("openSettings")));
        QVERIFY(s.waitFor(QStringLiteral("settingsConfirm")));
        QCOMPARE(s.property(QStringLiteral("settingsConfirm"), QStringLiteral("text")).toString(), QStringLiteral("確定"));
        QVERIFY(s.property(QStringLiteral("themeDark"), QStringLiteral("marked")).toBool());
        QTest::qWait(400);
        s.screenshot(QStringLiteral("after-restart"));
        s.stopApp();

        // The app wrote today's log under its documents folder.
        const QString log = s.homePath() + QStringLiteral("/Documents/logs/") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        QFile file(log);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
        QVERIFY(file.readAll().contains("应用启动"));
    }
};

QTEST_GUILESS_MAIN(TestE2eFoundation)
#include "test_e2e_foundation.moc"
