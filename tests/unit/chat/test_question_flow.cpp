// One question against the fake backend on a shrunken clock: submit, thinking text,
// poll, the timers' texts, the credit and failure reports, and two questions at once.
#include "providers/user_provider.h"
#include "services/chat/divination_handler.h"
#include "services/chat/divination_submission_service.h"
#include "services/chat/divination_thinking_service.h"
#include "unit/api/api_fixture.h"
#include "utils/owned_call.h"
#include "utils/timing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

namespace {

// kStatus ends in '/' so that the request id is appended as the last path segment, as in
// "/api/ai/status/r1".
const QString kSubmit = QStringLiteral("/api/ai/submit");
const QString kStatus = QStringLiteral("/api/ai/status/");
const QString kCompletion = QStringLiteral("/v1/chat/completions");
const QString kQuestion = QStringLiteral("今年事业如何？");
const QString kThinking = QStringLiteral("先看日主，再看流年……");
const QString kAnswer = QStringLiteral("## 事业\n\n稳中有进。");

// English texts the flow reports when the World's screen is English. The Chinese credit notice is
// wrapped in 【】.
const QString kFailedEn = QStringLiteral("Request failed, please try again later");
const QString kCreditsEn = QStringLiteral("Insufficient credits, please sign in daily to get free credits");
const QString kCreditsZh = QStringLiteral("【您的积分不足，请每日签到获取免费积分】");
const QString kReceivedEn = QStringLiteral("Result received successfully!");
const QString kLongWaitEn =
    QStringLiteral("This request is taking longer than expected. Please wait while we continue processing...");

// Fixed chart whose fields appear verbatim in the submit body checked in the first test.
BaziResult chart()
{
    BaziResult r;
    r.name = QStringLiteral("林道");
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("庚午年");
    r.solarDate = QStringLiteral("1990-03-07");
    r.eightCharacters = QStringLiteral("庚午 己卯 丙子 壬辰");
    r.zodiac = QStringLiteral("马");
    r.wuxing = QStringLiteral("木:1,火:2,土:1,金:1,水:3");
    r.language = QStringLiteral("zh");
    return r;
}

// A successful submit: code 0, an empty message and a request id. The default "r1" matches the
// status routes the tests script.
FakeReply submitted(const QString &id = QStringLiteral("r1"))
{
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("message"), QString()},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), id}}}});
}

// A null QString, the default, leaves its key out entirely. For example, status("processing")
// gives {"status":true,"code":0,"data":{"status":"processing"}}.
FakeReply status(const QString &state, const QString &content = {}, const QString &message = {})
{
    QJsonObject data{{QStringLiteral("status"), state}};
    if (!content.isNull())
        data.insert(QStringLiteral("content"), content);
    QJsonObject body{{QStringLiteral("status"), true}, {QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
    if (!message.isNull())
        body.insert(QStringLiteral("message"), message);
    return FakeReply::json(body);
}

// Body in the chat-completions shape, with the text as choices[0].message.content.
FakeReply completion(const QString &text)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    return FakeReply::json({{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}

// What a question reported, in order: "P:" progress, "C:" completion, "E:" error; and
// the kind of bubble each error makes.
struct Reports
{
    // Every report in arrival order, each prefixed with its kind.
    QStringList all;
    QList<ChatMessageKind> errorKinds;
    std::function<void(const QString &)> onReport; // sees each report as it arrives

    // Records the error's bubble kind, then passes the text through the "E:" sink, so errors also
    // take their place in the shared order.
    DivinationHandler::ErrorReport errorSink()
    {
        return [this](const QString &text, ChatMessageKind kind) {
            errorKinds << kind;
            sink(QStringLiteral("E:"))(text);
        };
    }
    // The returned lambda captures this, so the Reports must outlive the question it collects for.
    DivinationHandler::Report sink(const QString &kind)
    {
        return [this, kind](const QString &text) {
            all << kind + text;
            if (onReport)
                onReport(kind + text);
        };
    }
    // Strips the prefix: with kind "C:", "C:abc" gives "abc".
    QStringList of(const QString &kind) const
    {
        QStringList out;
        for (const QString &r : all)
            if (r.startsWith(kind))
                out << r.mid(kind.size());
        return out;
    }
};

// The default token equals the one World stores in the credentials. The sinks go in as error, then
// completion, then progress.
QCoro::Task<> ask(Reports &reports, QObject *owner, QString token = QStringLiteral("sess-1"),
                  QString languageCode = QStringLiteral("en"))
{
    return DivinationHandler::instance().handleUserMessage(kQuestion, languageCode, token, chart(),
                                                           reports.errorSink(),
                                                           reports.sink(QStringLiteral("C:")),
                                                           reports.sink(QStringLiteral("P:")), owner);
}

// A signed-in user with an English screen, and a backend that answers the thinking.
struct World
{
    ApiFixture f;
    QObject owner;

    World()
    {
        // The stored "api_token" makes the user signed in. Every thinking request gets kThinking
        // unless a test overrides the default.
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        f.ctx.navigator.uiLanguage = UiLanguage::En;
        f.backend.setDefault("POST", kCompletion, completion(kThinking));
    }
    // Counts the poll requests under the status prefix, whatever the request id.
    int statusRequests() const { return int(f.backend.requestsTo(kStatus).size()); }
};

} // namespace

class QuestionFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 20 s per status request become 100 ms: room for a busy machine.
    void init() { Timing::setScale(0.005); }
    // Restores the real clock after each test, including tests that set their own scale.
    void cleanup() { Timing::setScale(1.0); }

    void questionIsAnsweredAndTheCreditsRefreshed()
    {
        World w;
        w.f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                               FakeReply::json({{QStringLiteral("code"), 0},
                                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), 7}}}}));
        UserProvider user(nullptr);
        runTask(user.initializeAuth());
        // One submit, then one "processing" poll and one "completed" poll, so exactly two status
        // requests.
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.script("GET", kStatus + QStringLiteral("r1"), status(QStringLiteral("processing")));
        w.f.backend.script("GET", kStatus + QStringLiteral("r1"), status(QStringLiteral("completed"), kAnswer));
        Reports reports;
        // The question's language code is "zh" while the screen is English. The progress texts
        // stay English, so they follow the screen, not the code sent.
        runTask(ask(reports, &w.owner, QStringLiteral("sess-1"), QStringLiteral("zh")));

        // The thinking text arrives as a completion before polling, and "AI is thinking..." is
        // reported both before and after it.
        QCOMPARE(reports.all, (QStringList{QStringLiteral("P:Submitting request..."), QStringLiteral("P:AI is thinking..."),
                                           QStringLiteral("C:") + kThinking, QStringLiteral("P:AI is thinking..."),
                                           QStringLiteral("C:") + kAnswer}));
        QCOMPARE(w.statusRequests(), 2);
        // The credits are fetched after the answer and arrive asynchronously, so the test waits
        // for the request and then for the value.
        QVERIFY(w.f.backend.waitForRequest("GET", QStringLiteral("/api/bazi/integral")));
        QVERIFY(waitUntil([&] { return user.integral() == 7; }));

        const RecordedRequest submit = w.f.backend.requestsTo(kSubmit).value(0);
        // The body keeps this key order and raw UTF-8 characters, and prompt_type is the string
        // "2".
        QCOMPARE(submit.body,
                 QByteArray(R"({"question":"今年事业如何？","language":"zh","prompt_type":"2","name":"林道",)"
                            R"("userInfo":"庚午 己卯 丙子 壬辰","solar_date":"1990-03-07","lunar_date":"庚午年",)"
                            R"("gender":"女","wuxing":"木:1,火:2,土:1,金:1,水:3","zodiac":"马"})"));
        QCOMPARE(submit.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(submit.header("Accept"), QByteArray("application/json"));
        QCOMPARE(submit.header("X-API-TOKEN"), QByteArray("sess-1"));
        const RecordedRequest poll = w.f.backend.requestsTo(kStatus).value(0);
        QCOMPARE(poll.header("X-API-TOKEN"), QByteArray("sess-1"));
        QCOMPARE(poll.header("Accept"), QByteArray("application/json"));

        // The thinking prompt: the template of the question's language code, filled.
        const QString prompt = w.f.backend.requestsTo(kCompletion)
                                   .value(0)
                                   .json()
                                   .value(QStringLiteral("messages"))
                                   .toArray()
                                   .last()
                                   .toObject()
                                   .value(QStringLiteral("content"))
                                   .toString();
        QCOMPARE(prompt, DivinationThinkingService::prompt(kQuestion, QStringLiteral("zh"), chart()));
        QVERIFY(prompt.contains(QStringLiteral("用户问题: 今年事业如何？")));
        QVERIFY(prompt.contains(QStringLiteral("User BaZi Information:\nName: 林道\nGender: 女")));
        // No placeholder is left unfilled.
        QVERIFY(!prompt.contains(QStringLiteral("{bazi_info}")));
    }

    void thinkingTemplateFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("zh");
        QTest::newRow("zh_Hant") << QStringLiteral("zh_Hant") << QStringLiteral("zh_Hant");
        QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("en");
        // The app's locale uses an underscore, so the hyphenated "zh-TW" falls back to "en".
        QTest::newRow("zh-TW is no locale of the app") << QStringLiteral("zh-TW") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("en");
    }
    void thinkingTemplateFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QCOMPARE(DivinationThinkingService::templateKey(locale), key);
    }

    // The backend is switched to "completed" (or "failed") when a given report arrives,
    // so the answer's moment is set by the flow's own timers, not by the test's clock.
    void lateOutcomes_data()
    {
        QTest::addColumn<QString>("switchOn");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("tail");
        // Text of the first progress tick.
        const QString at30 = QStringLiteral("P:Still processing your request... (30s)");
        // Switching at the 30 s tick lets the next poll succeed, and the answer is the last
        // report.
        QTest::newRow("answer after 60 s is shown at once")
            << at30 << QStringLiteral("completed") << QStringList{}
            << QStringList{QStringLiteral("C:") + kAnswer};
        // Switching on the long-wait text gives one error report with empty text, then the
        // received text, then the answer.
        QTest::newRow("answer after 100 s follows the received text")
            << QStringLiteral("P:") + kLongWaitEn << QStringLiteral("completed") << QStringList{QString()}
            << QStringList{QStringLiteral("E:"), QStringLiteral("P:") + kReceivedEn, QStringLiteral("C:") + kAnswer};
        // After the limit nothing but the answer follows the failure: no progress tick,
        // no received text.
        QTest::newRow("answer after 200 s replaces the time-out report")
            << QStringLiteral("E:") + kFailedEn << QStringLiteral("completed") << QStringList{kFailedEn}
            << QStringList{QStringLiteral("E:") + kFailedEn, QStringLiteral("C:") + kAnswer};
        // Switching to "failed" at the 120 s tick ends with one failure report and no answer.
        QTest::newRow("failed after 120 s")
            << QStringLiteral("P:Still processing your request... (120s)") << QStringLiteral("failed")
            << QStringList{kFailedEn} << QStringList{QStringLiteral("E:") + kFailedEn};
    }
    void lateOutcomes()
    {
        QFETCH(QString, switchOn);
        QFETCH(QString, finalState);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, tail);
        World w;
        const QString route = kStatus + QStringLiteral("r1");
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.setDefault("GET", route, status(QStringLiteral("processing")));
        Reports reports;
        // onReport runs inside the sink as each report arrives, so the default reply changes
        // before the next poll is sent.
        reports.onReport = [&](const QString &r) {
            if (r == switchOn)
                w.f.backend.setDefault("GET", route, status(finalState, kAnswer));
        };
        runTask(ask(reports, &w.owner));

        // The joined reports are printed if the switch report never came.
        QVERIFY2(reports.all.contains(switchOn), qPrintable(reports.all.join(u'|')));
        QCOMPARE(reports.of(QStringLiteral("E:")), errors);
        // Compares only the last reports, as many as the row's tail lists.
        QCOMPARE(reports.all.mid(reports.all.size() - tail.size()), tail);
        const bool answered = finalState == QLatin1String("completed");
        // The thinking text is a completion in every case; the answer is added only when the final
        // state is "completed".
        QCOMPARE(reports.of(QStringLiteral("C:")), answered ? (QStringList{kThinking, kAnswer}) : QStringList{kThinking});
        // The progress timer counts in steps of 30 s from the start of polling.
        QStringList ticks;
        for (const QString &p : reports.of(QStringLiteral("P:")))
            if (p.startsWith(QStringLiteral("Still processing")))
                ticks << p;
        QCOMPARE(ticks.value(0), QStringLiteral("Still processing your request... (30s)"));
        if (ticks.size() > 1)
            QCOMPARE(ticks.value(1), QStringLiteral("Still processing your request... (60s)"));
        // A failed poll logs an unknown error.
        if (!answered)
            QVERIFY(w.f.logText().contains(QStringLiteral("占卜分析失败: 未知错误")));
    }

    void pauseLengthensAfterFiveFailures()
    {
        // The rule alone: four failures keep 3.5 s, the fifth gives 7 s and halves the
        // count to 2; the next failure makes it 3 and the pause is 3.5 s again.
        int errors = 0;
        QList<qint64> pauses;
        for (int n = 0; n < 6; ++n) {
            ++errors;
            // _pauseAfter changes the count it is given. Tracing it: counts 1 to 4 give 3500;
            // count 5 gives 7000 and sets the count to 2; the next ++ makes it 3, which gives
            // 3500.
            pauses << DivinationSubmissionService::_pauseAfter(errors).count();
            if (n == 4)
                QCOMPARE(errors, 2);
        }
        QCOMPARE(pauses, (QList<qint64>{3500, 3500, 3500, 3500, 7000, 3500}));
        QCOMPARE(errors, 3);

        // And in the poll: five failed requests, the long pause, one more failure, the answer.
        Timing::setScale(0.02);
        World w;
        const QString route = kStatus + QStringLiteral("r1");
        // Six 500 replies are queued, then the default answers, so there are seven status requests
        // in all.
        for (int n = 0; n < 6; ++n)
            w.f.backend.script("GET", route, FakeReply::text("<html>busy</html>", 500));
        w.f.backend.setDefault("GET", route, status(QStringLiteral("completed"), kAnswer));
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        // Records when each poll arrives. The handler's context is the test object, so the
        // connection ends when the test object is destroyed.
        connect(&w.f.backend, &FakeBackend::requestReceived, this, [&](const QString &, const QString &path) {
            if (path == route)
                arrivals << clock.elapsed();
        });
        // Polls directly with a known request id, with no submit or thinking step.
        const std::optional<QString> answer = runTask(
            DivinationSubmissionService::instance().pollDivinationResult(QStringLiteral("r1"), QStringLiteral("sess-1"),
                                                                          &w.owner));
        QCOMPARE(answer, kAnswer);
        QCOMPARE(arrivals.size(), 7);
        // Timers may fire a little early (coarse timers); the long pause is still far
        // above the short one.
        QVERIFY2(arrivals.at(5) - arrivals.at(4) >= Timing::scaled(Timing::questionPollBackoff).count() * 9 / 10,
                 qPrintable(QString::number(arrivals.at(5) - arrivals.at(4))));
        // Each of the six 500 replies is logged once.
        QCOMPARE(w.f.logText().count(QStringLiteral("轮询请求返回非200状态码: 500")), 6);
    }

    void pollGivesUpAfter180AttemptsWithOneReport()
    {
        // A thousandth of real time lets the full run of poll attempts finish quickly.
        Timing::setScale(0.001);
        World w;
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.setDefault("GET", kStatus + QStringLiteral("r1"), status(QStringLiteral("processing")));
        Reports reports;
        runTask(ask(reports, &w.owner));
        // Every attempt is spent; the log below names 180 attempts.
        QCOMPARE(w.statusRequests(), DivinationSubmissionService::pollAttempts);
        // The overall limit reported; the poll's own end adds nothing.
        QCOMPARE(reports.of(QStringLiteral("E:")), QStringList{kFailedEn});
        QCOMPARE(reports.of(QStringLiteral("C:")), QStringList{kThinking});
        const QString log = w.f.logText();
        QVERIFY(log.contains(QStringLiteral("轮询占卜分析结果超时，已尝试 180 次")));
        QVERIFY(log.contains(QStringLiteral("未能获取到有效的占卜结果")));
    }

    // Whether the navigator has a screen attached decides which login text is reported.
    void withoutATokenNothingIsSent_data()
    {
        QTest::addColumn<bool>("screenShown");
        QTest::addColumn<QString>("error");
        QTest::newRow("English screen") << true << QStringLiteral("Login");
        QTest::newRow("no screen") << false << QStringLiteral("Please login first");
    }
    void withoutATokenNothingIsSent()
    {
        QFETCH(bool, screenShown);
        QFETCH(QString, error);
        World w;
        w.f.ctx.navigator.attached = screenShown;
        Reports reports;
        // An empty token stops the question before any request.
        runTask(ask(reports, &w.owner, QString()));
        QCOMPARE(reports.all, QStringList{QStringLiteral("E:") + error});
        // Not even the submit or the thinking request is sent.
        QVERIFY(w.f.backend.requests().isEmpty());
    }

    void submitFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("error");
        // Replies with a JSON body; the HTTP status defaults to 200.
        const auto json = [](const QJsonObject &o, int code = 200) { return FakeReply::json(o, code); };
        // Code 403 in the body means short credits, even with status 200.
        QTest::newRow("code 403 in the body, Chinese screen")
            << json({{QStringLiteral("code"), 403}, {QStringLiteral("message"), QStringLiteral("forbidden")}})
            << UiLanguage::Zh << kCreditsZh;
        QTest::newRow("code 403 with status 403") << json({{QStringLiteral("code"), 403}}, 403) << UiLanguage::En
                                                  << kCreditsEn;
        // Credit words in the message count as short credits, whatever the code.
        QTest::newRow("credit words in the message")
            << json({{QStringLiteral("code"), 1}, {QStringLiteral("message"), QStringLiteral("积分不足")}})
            << UiLanguage::En << kCreditsEn;
        // Traditional Chinese credit words in a plain-text 500 reply also count.
        QTest::newRow("zh_Hant words in a server error") << FakeReply::text("積分不足", 500) << UiLanguage::En
                                                         << kCreditsEn;
        // Words that do not say the credits are short.
        QTest::newRow("points named by a server error") << FakeReply::text("not enough points", 500) << UiLanguage::En
                                                        << kFailedEn;
        // The service's own failure text comes in the screen's language.
        QTest::newRow("code 0, no message, no data, Chinese screen")
            << json({{QStringLiteral("code"), 0}, {QStringLiteral("message"), QString()}}) << UiLanguage::Zh
            << QStringLiteral("【请求失败，请稍后再试】");
        QTest::newRow("HTML page, traditional Chinese screen")
            << FakeReply::text("<html>502</html>", 502) << UiLanguage::ZhHant << QStringLiteral("【請求失敗，請稍後再試】");
        // A reply without a code is a failure, even though it carries a request id.
        QTest::newRow("no code") << json({{QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), QStringLiteral("x")}}}})
                                 << UiLanguage::En << kFailedEn;
        QTest::newRow("HTML page") << FakeReply::text("<html>502</html>", 502) << UiLanguage::En << kFailedEn;
        QTest::newRow("connection dropped") << FakeReply{.dropConnection = true} << UiLanguage::En << kFailedEn;
    }
    void submitFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(UiLanguage, language);
        QFETCH(QString, error);
        // Shrinks the overall limit so that the wait at the end stays short.
        Timing::setScale(0.001);
        World w;
        w.f.ctx.navigator.uiLanguage = language;
        w.f.backend.script("POST", kSubmit, reply);
        Reports reports;
        runTask(ask(reports, &w.owner));
        // Exactly two reports: the submitting text and the error.
        QCOMPARE(reports.all, (QStringList{QStringLiteral("P:Submitting request..."), QStringLiteral("E:") + error}));
        // Only the credit texts make a creditNotice bubble.
        QCOMPARE(reports.errorKinds.first() == ChatMessageKind::creditNotice, error == kCreditsEn || error == kCreditsZh);
        // No thinking or poll request follows a failed submit, so the thinking step comes after
        // the submit.
        QVERIFY(w.f.backend.requestsTo(kCompletion).isEmpty());
        QCOMPARE(w.statusRequests(), 0);
        QVERIFY(w.f.logText().contains(QStringLiteral("获取requestId失败: ")));
        // The overall limit was stopped with the submit: nothing more comes.
        QTest::qWait(int(Timing::scaled(Timing::questionTimeLimit).count()) + 100);
        QCOMPARE(reports.all.size(), 2);
    }

    void pollOutcomes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("ending");
        const QString financial =
            QStringLiteral("financial report: the credits of your fortune are insufficient this year.");
        // A credit message ends the question even though the state is still "processing".
        QTest::newRow("credit message with a valid status")
            << status(QStringLiteral("processing"), {}, QStringLiteral("积分不足")) << QStringList{QStringLiteral("E:") + kCreditsEn};
        QTest::newRow("code 403 in the body") << FakeReply::json({{QStringLiteral("code"), 403}})
                                              << QStringList{QStringLiteral("E:") + kCreditsEn};
        QTest::newRow("status 403") << FakeReply::text("no", 403) << QStringList{QStringLiteral("E:") + kCreditsEn};
        // The marker sent as the answer becomes the credit error, not a completion.
        QTest::newRow("the marker as the answer")
            << status(QStringLiteral("completed"), QStringLiteral("INSUFFICIENT_CREDITS"))
            << QStringList{QStringLiteral("E:") + kCreditsEn};
        QTest::newRow("a traditional-Chinese notice as the answer")
            << status(QStringLiteral("completed"), QStringLiteral("【您的積分不足，請每日簽到獲取免費積分】"))
            << QStringList{QStringLiteral("E:") + kCreditsEn};
        QTest::newRow("failed") << status(QStringLiteral("failed")) << QStringList{QStringLiteral("E:") + kFailedEn};
        // Credit words inside a real answer do not count: only the markers and notices above do.
        QTest::newRow("a financial analysis naming credits is an answer")
            << status(QStringLiteral("completed"), financial) << QStringList{QStringLiteral("C:") + financial};
    }
    void pollOutcomes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QStringList, ending);
        World w;
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.script("GET", kStatus + QStringLiteral("r1"), reply);
        Reports reports;
        runTask(ask(reports, &w.owner));
        QCOMPARE(w.statusRequests(), 1);
        // mid(3) skips the submitting text, the first thinking text and the thinking completion,
        // leaving the second thinking text and the ending.
        QCOMPARE(reports.all.mid(3), QStringList{QStringLiteral("P:AI is thinking...")} + ending);
        // An ending that starts with 'E' gives exactly one error report; an answer gives none.
        QCOMPARE(reports.of(QStringLiteral("E:")).size(), ending.first().startsWith(u'E') ? 1 : 0);
        if (!reports.errorKinds.isEmpty())
            QCOMPARE(reports.errorKinds.first() == ChatMessageKind::creditNotice, ending.first().endsWith(kCreditsEn));
    }

    void thinkingFailureGivesTheApologyAndTheQuestionGoesOn()
    {
        World w;
        // The completion endpoint fails, so the apology takes the thinking text's place as the
        // first completion, and the question still goes on.
        w.f.backend.setDefault("POST", kCompletion, FakeReply::text("<html>down</html>", 502));
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.script("GET", kStatus + QStringLiteral("r1"), status(QStringLiteral("completed"), kAnswer));
        Reports reports;
        runTask(ask(reports, &w.owner));
        QCOMPARE(reports.of(QStringLiteral("C:")), (QStringList{DivinationThinkingService::apology, kAnswer}));
        QVERIFY(reports.of(QStringLiteral("E:")).isEmpty());
        QVERIFY(w.f.logText().contains(QStringLiteral("生成大师推理思考过程时出错")));
    }

    void hostileRequestIdStaysOneSegment()
    {
        World w;
        // A request id holding "..", '/' and '?'. scriptPrefix answers any path under the status
        // prefix.
        w.f.backend.script("POST", kSubmit, submitted(QStringLiteral("../../auth/x?y=1")));
        w.f.backend.scriptPrefix("GET", kStatus, status(QStringLiteral("completed"), kAnswer));
        Reports reports;
        runTask(ask(reports, &w.owner));
        QCOMPARE(reports.of(QStringLiteral("C:")).value(1), kAnswer);
        const RecordedRequest poll = w.f.backend.requestsTo(kStatus).value(0);
        // The poll stays under the status path with an empty query, so the id is sent as one path
        // segment.
        QVERIFY(poll.path.startsWith(kStatus));
        QVERIFY(poll.query.isEmpty());
    }

    void twoQuestionsReportTheirOwnOutcomes()
    {
        World w;
        // The first submit is refused, late; the second is accepted meanwhile.
        FakeReply refused = FakeReply::json({{QStringLiteral("code"), 403}}, 200, 150);
        w.f.backend.script("POST", kSubmit, refused);
        w.f.backend.script("POST", kSubmit, submitted(QStringLiteral("r2")));
        w.f.backend.setDefault("GET", kStatus + QStringLiteral("r2"), status(QStringLiteral("completed"), kAnswer));
        QObject secondOwner;
        Reports first, second;
        bool firstDone = false, secondDone = false;
        // Marks a question done when its task ends. a and b hold the running tasks while waitUntil
        // spins the event loop.
        const auto run = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        };
        auto a = run(ask(first, &w.owner), firstDone);
        // Waiting for the first submit fixes the order of the two submits, so the queued refusal
        // goes to the first question.
        QVERIFY(w.f.backend.waitForRequest("POST", kSubmit));
        auto b = run(ask(second, &secondOwner), secondDone);
        QVERIFY(waitUntil([&] { return firstDone && secondDone; }));

        // The second question's success does not leak into the first one's reports, and the
        // refusal does not leak into the second's.
        QCOMPARE(first.all, (QStringList{QStringLiteral("P:Submitting request..."), QStringLiteral("E:") + kCreditsEn}));
        QCOMPARE(second.of(QStringLiteral("C:")), (QStringList{kThinking, kAnswer}));
        QVERIFY(second.of(QStringLiteral("E:")).isEmpty());
        // The refusal arrived after the accepted submit, so the latest body is the refusal.
        QCOMPARE(DivinationSubmissionService::instance().lastResponseBody().value_or(QString()),
                 QStringLiteral("{\"code\":403}"));
    }

    void ownerGoneEndsTheQuestionQuietly()
    {
        Timing::setScale(0.001);
        World w;
        // Created on the heap so it can be deleted partway through the question.
        auto *owner = new QObject;
        w.f.backend.script("POST", kSubmit, submitted());
        w.f.backend.setDefault("GET", kStatus + QStringLiteral("r1"), status(QStringLiteral("processing")));
        Reports reports;
        // Deletes the owner when the first poll arrives and clears the pointer, so later polls do
        // not delete it again.
        connect(&w.f.backend, &FakeBackend::requestReceived, this, [&](const QString &, const QString &path) {
            if (path.startsWith(kStatus) && owner) {
                delete owner;
                owner = nullptr;
            }
        });
        bool gone = false;
        try {
            // The question ends by throwing OwnerGone out of runTask, not through a report.
            runTask(ask(reports, owner));
        } catch (const OwnerGone &) {
            gone = true;
        }
        QVERIFY(gone);
        const QStringList before = reports.all;
        // Snapshot of the reports and the poll count once the question has ended.
        const int polled = w.statusRequests();
        // Past the overall limit and several poll pauses: no timer or poll is left.
        QTest::qWait(int(Timing::scaled(Timing::questionTimeLimit).count()) + 100);
        // After the wait nothing has been added: no report, error or poll.
        QCOMPARE(reports.all, before);
        QCOMPARE(w.statusRequests(), polled);
        QVERIFY(reports.of(QStringLiteral("E:")).isEmpty());
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(QuestionFlowTest)
#include "test_question_flow.moc"
