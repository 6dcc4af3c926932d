/*
 * Runs one end-to-end consultation as the demo account through E2eSession, with the backend's
 * stage durations set by its clock hook before the app is started. The test then follows the
 * page's states in order. First the chat is locked while the analysis runs, then the products
 * appear and input reopens. A question is answered for one credit, and a forced credit refusal
 * shows a notice. A check-in followed by the notice's refresh asks that question again, and
 * finally the history dialog is opened and closed.
 */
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
        // Durations are in milliseconds: 2000 for the chart analysis and 1000 for the product
        // recommendation.
        QVERIFY(s.serverHook(QStringLiteral("/__test/clock"),
                             {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("chart_analysis_ms"), 2000},
                                                                        {QStringLiteral("recommendation_ms"), 1000}}}}));
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("0.2")}));
        // Allows 20 seconds rather than the default 15 for the first route after launch.
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), false));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QVERIFY(s.type(QStringLiteral("baziName"), QStringLiteral("Lin Dao")));
        QVERIFY(s.click(QStringLiteral("baziStart")));
        QVERIFY(s.waitForRoute(QStringLiteral("/bazi-chat"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("chatTitle")));
        // The title must contain the name typed into the form.
        QVERIFY(s.property(QStringLiteral("chatTitle"), QStringLiteral("text")).toString().contains(QStringLiteral("Lin Dao")));

        // While the analysis runs the page cannot be left.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool() == false,
                                 10000);
        s.screenshot(QStringLiteral("chat-01-analysing"));
        // The click itself succeeds; the lock shows only in the route, which is checked after a
        // short wait that gives any navigation time to happen.
        QVERIFY(s.click(QStringLiteral("chatBack")));
        QTest::qWait(300);
        QCOMPARE(s.route(), QStringLiteral("/bazi-chat"));

        // The backend's analysis typed, then the products below it.
        QVERIFY(s.waitFor(QStringLiteral("productCards"), 120000));
        QTest::qWait(1500); // scrolled to them, pictures in
        s.screenshot(QStringLiteral("chat-02-products"));
        // The field opens again only after the whole analysis and the products have finished.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool(), 20000);

        // A question: answered, and one credit spent.
        QVERIFY(s.serverHook(QStringLiteral("/__test/clock"),
                             {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("question_ms"), 1500}}}}));
        // Polled until above 0, so an unfilled label, which reads as 0, is not taken as the
        // balance.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("chatIntegral"), QStringLiteral("text")).toInt() > 0, 10000);
        const int balance = s.property(QStringLiteral("chatIntegral"), QStringLiteral("text")).toInt();
        const int shown = s.property(QStringLiteral("messageList"), QStringLiteral("count")).toInt();
        QVERIFY(s.type(QStringLiteral("messageField"), QStringLiteral("What about my career this year?")));
        QVERIFY(s.click(QStringLiteral("sendButton")));
        // Two more entries, the question and the reply entry for it, must appear within 10
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("messageList"), QStringLiteral("count")).toInt(), shown + 2, 10000);
        s.screenshot(QStringLiteral("chat-03-asking"));
        // The question counts as answered when input is enabled again and the last AI text is
        // longer than 40 characters.
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool() &&
                                     s.property(QStringLiteral("lastAiText"), QStringLiteral("text")).toString().size() > 40,
                                 90000);
        s.screenshot(QStringLiteral("chat-04-answered"));
        // Exactly one credit less; for example, a balance of 30 must become 29.
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("chatIntegral"), QStringLiteral("text")).toInt(), balance - 1,
                                  15000);

        // The server refuses the next one for credits: the notice offers a refresh,
        // which asks the same question again once the balance is enough.
        QVERIFY(s.serverHook(QStringLiteral("/__test/force"),
                             {{QStringLiteral("path"), QStringLiteral("/api/ai/submit")},
                              {QStringLiteral("status"), 200},
                              {QStringLiteral("body"), QJsonObject{{QStringLiteral("code"), 403},
                                                                   {QStringLiteral("message"), QStringLiteral("积分不足")}}}}));
        // While the forced reply is in place, the submit call answers HTTP 200 with a 403 code in
        // its body, so the app must read the code in the body to see the refusal.
        QVERIFY(s.type(QStringLiteral("messageField"), QStringLiteral("And my health?")));
        QVERIFY(s.click(QStringLiteral("sendButton")));
        QVERIFY(s.waitFor(QStringLiteral("refreshCredits"), 30000));
        QTest::qWait(1000); // the list has scrolled to the notice
        s.screenshot(QStringLiteral("chat-05-credits"));
        // The check-in offered inside the notice raises the balance so that the refreshed question
        // can be paid for.
        QVERIFY(s.click(QStringLiteral("checkIn")));
        QVERIFY(s.waitForDialog(QStringLiteral("checkInDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("checkInSubmit"), QStringLiteral("enabled")).toBool(), 10000);
        QVERIFY(s.click(QStringLiteral("checkInSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(!s.property(QStringLiteral("checkInSubmit"), QStringLiteral("enabled")).toBool(), 10000);
        QVERIFY(s.click(QStringLiteral("checkInClose")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("checkInDialog")));
        // Counted while the notice is still in the list; for example, with 7 entries here, the
        // list must still hold 7 once the question has been asked again.
        const int asked = s.property(QStringLiteral("messageList"), QStringLiteral("count")).toInt();
        QVERIFY(s.click(QStringLiteral("refreshCredits")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageField"), QStringLiteral("enabled")).toBool() &&
                                     s.property(QStringLiteral("lastAiText"), QStringLiteral("text")).toString().size() > 40,
                                 90000);
        // Asked again in the notice's place, not below it.
        QCOMPARE(s.property(QStringLiteral("messageList"), QStringLiteral("count")).toInt(), asked);
        s.screenshot(QStringLiteral("chat-06-asked-again"));

        // The history lists this conversation, highlighted.
        QVERIFY(s.click(QStringLiteral("chatHistory")));
        QVERIFY(s.waitForDialog(QStringLiteral("chatHistoryDialog")));
        QVERIFY(s.waitFor(QStringLiteral("chatHistoryList")));
        s.screenshot(QStringLiteral("chat-07-history"));
        QVERIFY(s.click(QStringLiteral("historyCancel")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("chatHistoryDialog")));

        // Leaving is allowed now because the analysis has ended.
        QVERIFY(s.click(QStringLiteral("chatBack")));
        QVERIFY(s.waitForRoute(QStringLiteral("/home")));
        s.stopApp();
    }
};

QTEST_GUILESS_MAIN(TestE2eChat)
#include "test_e2e_chat.moc"
