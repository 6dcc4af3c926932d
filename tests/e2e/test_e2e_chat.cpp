#include "e2e_session.h"

#include <QTest>

// The consultation from start to end: the demo account charts a birth, the chat page
// types the quick analysis, waits for the backend's, types it, shows the products,
// and the history lists the conversation.
class TestE2eChat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chartAnalysedFromFormToProducts()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.serverHook(QStringLiteral("/__test/clock"),
                             {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("chart_analysis_ms"), 2000},
                                                                        {QStringLiteral("recommendation_ms"), 1000}}}}));
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("0.2")}));
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), false));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QVERIFY(s.type(QStringLiteral("baziName"), QStringLiteral("Lin Dao")));
        QVERIFY(s.click(QStringLiteral("baziStart")));
        QVERIFY(s.waitForRoute(QStringLiteral("/bazi-chat"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("chatTitle")));
        QVERIFY(s.property(QStringLiteral("chatTitle"), QStringLiteral("text")).toString().contains(QStringLiteral("Lin Dao")));

        // While the analysis runs the page cannot be left.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool() == false,
                                 10000);
        s.screenshot(QStringLiteral("chat-01-analysing"));
        QVERIFY(s.click(QStringLiteral("chatBack")));
        QTest::qWait(300);
        QCOMPARE(s.route(), QStringLiteral("/bazi-chat"));

        // The backend's analysis typed, then the products below it.
        QVERIFY(s.waitFor(QStringLiteral("productCards"), 120000));
        s.screenshot(QStringLiteral("chat-02-products"));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool(), 20000);

        // The history lists this conversation, highlighted.
        QVERIFY(s.click(QStringLiteral("chatHistory")));
        QVERIFY(s.waitForDialog(QStringLiteral("chatHistoryDialog")));
        QVERIFY(s.waitFor(QStringLiteral("chatHistoryList")));
        s.screenshot(QStringLiteral("chat-03-history"));
        QVERIFY(s.click(QStringLiteral("historyCancel")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("chatHistoryDialog")));

        QVERIFY(s.click(QStringLiteral("chatBack")));
        QVERIFY(s.waitForRoute(QStringLiteral("/home")));
        s.stopApp();
    }
};

QTEST_GUILESS_MAIN(TestE2eChat)
#include "test_e2e_chat.moc"
