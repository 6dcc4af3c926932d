// A chart analysis run against the fake backend on a shrunken clock: submit, quick
// analysis typed, waiting bubble polled, backend analysis typed, products added, and
// every way it can fail.
#include "pages/chat/chat_message_model.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "unit/api/api_fixture.h"
#include "utils/timing.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Runs BaziAnalysisHandler directly against the ApiFixture fake backend on a shrunken clock, and
// checks the shared message list, the updates the handler reports and the stored history. A Run
// gives a signed-in user, a conversation of the user's question at index 0 and the chart's first
// AI message at 1, and a recorder; handler() builds a handler over them for kChatId. Tests queue
// replies with script(), standing replies with setDefault() or scriptPrefix(), then await
// getAndDisplayBaziAnalysis or one step such as _getProductRecommendations or a typing method
// through runTask. Assertions then compare contents, kinds and flags, the requests recorded per
// path, and the store against the list.
const QString kSubmit = QStringLiteral("/api/ai/submit");
const QString kStatus = QStringLiteral("/api/ai/status/");
// The request id is appended as the last path segment; the query carries limit and language.
const QString kProducts = QStringLiteral("/api/bazi/recommend-items/by-request/");
const QString kCompletion = QStringLiteral("/v1/chat/completions");
// The handler is given this id directly, and Run::stored() loads the same id.
const QString kChatId = QStringLiteral("bazi_林道_女_庚午年");

// Unlike a bare chart, zodiac is set here, and the expected submit body carries it.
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

// The default id ai_1 matches the status and product paths the tests script.
FakeReply submitted(const QString &id = QStringLiteral("ai_1"))
{
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("message"), QStringLiteral("ok")},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), id}}}});
}

FakeReply status(const QString &state, const QString &content = {})
{
    QJsonObject data{{QStringLiteral("status"), state}};
    if (!content.isNull())
        data.insert(QStringLiteral("content"), content);
    return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("code"), 0}, {QStringLiteral("data"), data}});
}

// The completion shape: one choice whose message content is the quick analysis text.
FakeReply completion(const QString &text)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    return FakeReply::json({{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}

FakeReply products(const QJsonArray &list)
{
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("products"), list}}}});
}

// What the run sends and stores, members in their order.
const char kSubmitBody[] = R"({"name":"林道","userInfo":"庚午 己卯 丙子 壬辰","question":"我想了解我的八字运势",)"
                           R"("language":"zh","solar_date":"1990-03-07","lunar_date":"庚午年","gender":"女",)"
                           R"("wuxing":"木:1,火:2,土:1,金:1,水:3","zodiac":"马","prompt_type":"1"})";
// BASE is later replaced by the backend URL plus "/api". Traced from kTwoProducts: item 7's
// relative image "/media/p7.jpg" becomes BASE/media/p7.jpg, and, having no url, it gets
// BASE/product/7; the second item's thumbnail becomes its image and its full url is kept. The id
// is dropped and price 30 stays an integer.
const char kStoredProducts[] =
    R"({"requestId":"ai_1","products":[{"name":"桃木剑","price":88.5,"image":"BASE/media/p7.jpg",)"
    R"("url":"BASE/product/7"},{"name":"五帝钱","price":30,"image":"https://cdn.example.com/t.jpg",)"
    R"("url":"https://shop.example.com/5"}]})";

// Code 202 with null data: products are not ready yet, and the handler asks again.
FakeReply notReady() { return FakeReply::json({{QStringLiteral("code"), 202}, {QStringLiteral("data"), QJsonValue()}}); }

const QJsonArray kTwoProducts{
    QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("桃木剑")}, {QStringLiteral("price"), 88.5},
                {QStringLiteral("image"), QStringLiteral("/media/p7.jpg")}},
    QJsonObject{{QStringLiteral("name"), QStringLiteral("五帝钱")}, {QStringLiteral("price"), 30},
                {QStringLiteral("thumbnail"), QStringLiteral("https://cdn.example.com/t.jpg")},
                {QStringLiteral("url"), QStringLiteral("https://shop.example.com/5")}},
};

// The store's own connection (the newest) refuses every write from now on.
void makeStoreReadOnly()
{
    // Sorted by the number after the last '-', so a suffix of 10 comes after 9, which a plain
    // string sort would get wrong; the last name is the newest connection.
    QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("lumora-preferences-"));
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(u'-', -1).toInt() < b.section(u'-', -1).toInt();
    });
    // database(name, false) fetches the existing connection without opening it again; query_only
    // then makes SQLite refuse writes on it.
    QSqlQuery q(QSqlDatabase::database(names.last(), false));
    QVERIFY(q.exec(QStringLiteral("PRAGMA query_only=1")));
}

// One run's world: the fixture, a signed-in user, the shared list with the chart's
// first message, and a recording page.
struct Run
{
    ApiFixture f;
    // The handler gets this same pointer, so the test sees every edit it makes to the list.
    SharedMessages messages = std::make_shared<QList<ChatMessage>>();
    QList<ChatUpdate> updates;
    // The message the run targets at index 1; it starts with empty content.
    ChatMessage first{QString(), MessageType::ai, {.id = QStringLiteral("first")}};

    Run()
    {
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        f.ctx.navigator.uiLanguage = UiLanguage::Zh;
        // The question is placed first so that first lands at index 1, the index the tests pass to
        // the run.
        messages->append(ChatMessage(QStringLiteral("请分析我的八字"), MessageType::user, {.id = QStringLiteral("q")}));
        messages->append(first);
    }
    ChatUpdateCallback recorder()
    {
        // Captures this, so the Run must outlive any handler built with it.
        return [this](const ChatUpdate &u) { updates.append(u); };
    }
    BaziAnalysisHandler handler() { return {BaziChatService::instance(), chart(), kChatId, messages, recorder()}; }
    QList<ChatMessage> stored() const { return BaziChatService::instance().loadChatHistory(kChatId); }
    static QString waiting(int stage) { return AnalysisTexts::waitingText(stage); }
};

} // namespace

class BaziAnalysisHandlerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { Timing::setScale(0.001); }
    void cleanup() { Timing::setScale(1.0); }

    void wholeRunTypesBothAnalysesAndAddsTheProducts()
    {
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion,
                             completion(QStringLiteral("命主丙火生于卯月。\n\n【总结】以上。")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("processing")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"),
                             status(QStringLiteral("completed"), QStringLiteral("## 命局\n\n身强喜水。")));
        run.f.backend.script("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));

        // Typing stores nothing: the saved conversation still shows the waiting bubble
        // while the backend analysis is typed.
        QStringList storedWhileTyping;
        // Besides recording, the callback samples the store at the moment the bubble at index 2
        // has been typed up to "## 命", in the middle of typing.
        auto handler = std::make_unique<BaziAnalysisHandler>(
            BaziChatService::instance(), chart(), kChatId, run.messages, [&](const ChatUpdate &u) {
                run.updates.append(u);
                if (u.changedIndex == 2 && u.messages.at(2).content == QStringLiteral("## 命"))
                    storedWhileTyping.append(run.stored().value(2).content);
            });
        // Index 1 is where first sits in the list.
        runTask(handler->getAndDisplayBaziAnalysis(run.first, 1));

        const QList<ChatMessage> &list = *run.messages;
        // Four messages: question, preview, backend analysis and products.
        QVERIFY2(list.size() == 4, qPrintable(run.f.logText()));
        QCOMPARE(list.at(1).id, QStringLiteral("first"));
        // The text from the 【总结】 marker on is dropped, and the 【思考中...】 marker takes its place.
        QCOMPARE(list.at(1).content, QStringLiteral("命主丙火生于卯月。\n\n【思考中...】"));
        QVERIFY(list.at(1).isSparkAi);
        QVERIFY(!list.at(1).isSending);
        QVERIFY(list.at(2).id.startsWith(QStringLiteral("bazi_analysis_result_")));
        QCOMPARE(list.at(2).content, QStringLiteral("## 命局\n\n身强喜水。"));
        QVERIFY(!list.at(2).isSending);
        QCOMPARE(list.at(2).requestId, QStringLiteral("ai_1"));
        QVERIFY(list.at(3).isProductRecommendation);
        QCOMPARE(list.at(3).requestId, QStringLiteral("ai_1"));
        QCOMPARE(list.at(3).language, QStringLiteral("zh"));
        const QString base = run.f.backend.url() + QStringLiteral("/api");
        const QString stored = QString::fromUtf8(kStoredProducts).replace(QStringLiteral("BASE"), base);
        QCOMPARE(list.at(3).content, stored);
        QCOMPARE(handler->state(), AnalysisState::completed);

        // Mid-typing, the store still held the stage-1 waiting text.
        QCOMPARE(storedWhileTyping, QStringList{Run::waiting(1)});
        QCOMPARE(run.stored(), list);
        QVERIFY(!run.updates.last().working);
        QCOMPARE(run.updates.last().chatId, kChatId);

        // The three backend requests carry exactly the JSON headers and the session token.
        const RecordedRequest submit = run.f.backend.requestsTo(kSubmit).value(0);
        QCOMPARE(submit.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(submit.header("Accept"), QByteArray("application/json"));
        QCOMPARE(submit.header("X-API-TOKEN"), QByteArray("sess-1"));
        QVERIFY(!submit.hasHeader("Authorization"));
        // Compared byte for byte, so the members' order and values are both fixed.
        QCOMPARE(submit.body, QByteArray(kSubmitBody));
        const RecordedRequest items = run.f.backend.requestsTo(kProducts).value(0);
        QCOMPARE(items.queryValue(QStringLiteral("limit")), QStringLiteral("8"));
        QCOMPARE(items.queryValue(QStringLiteral("language")), QStringLiteral("zh"));
        QCOMPARE(items.header("X-API-TOKEN"), QByteArray("sess-1"));
    }

    // noCredits rows: a 403 code in a 200 body or as HTTP status, INSUFFICIENT_CREDITS, and credit
    // words in simplified or traditional characters. A missing id, a missing code and a code sent
    // as the text "0" fail as plain errors. unanswered rows never delivered a whole reply.
    void submitFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("noCredits");
        QTest::addColumn<bool>("unanswered"); // no reply: the server may have taken it
        const auto json = [](const QJsonObject &o, int code = 200) { return FakeReply::json(o, code); };
        QTest::newRow("code 403 in a 200 body") << json({{QStringLiteral("code"), 403}}) << true << false;
        QTest::newRow("error_type in a 200 body")
            << json({{QStringLiteral("code"), 1}, {QStringLiteral("error_type"), QStringLiteral("INSUFFICIENT_CREDITS")}})
            << true << false;
        QTest::newRow("code 0 without request id") << json({{QStringLiteral("code"), 0}}) << false << false;
        QTest::newRow("no code") << json({{QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), QStringLiteral("x")}}}})
                                 << false << false;
        QTest::newRow("code as text") << json({{QStringLiteral("code"), QStringLiteral("0")}}) << false << false;
        QTest::newRow("HTML page") << FakeReply::text("<html>502</html>", 200) << false << false;
        QTest::newRow("403 status with code 403") << json({{QStringLiteral("code"), 403}}, 403) << true << false;
        QTest::newRow("500 naming the credits") << FakeReply::text("积分不足", 500) << true << false;
        QTest::newRow("traditional words in a 200 body")
            << json({{QStringLiteral("code"), 1}, {QStringLiteral("message"), QStringLiteral("積分不足")}}) << true << false;
        QTest::newRow("500 HTML") << FakeReply::text("<html>oops</html>", 500) << false << false;
        QTest::newRow("connection dropped") << FakeReply{.dropConnection = true} << false << true;
        FakeReply cut = submitted();
        // Only the first 10 bytes arrive, so no request id can be read.
        cut.cutAfter = 10;
        QTest::newRow("reply cut") << cut << false << true;
    }
    void submitFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, noCredits);
        QFETCH(bool, unanswered);
        Run run;
        run.f.backend.script("POST", kSubmit, reply);
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));

        const QList<ChatMessage> &list = *run.messages;
        // The first bubble becomes the analysing text and the error is appended at index 2.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).content, AnalysisTexts::analysingText());
        QVERIFY(list.at(2).id.startsWith(QStringLiteral("error_")));
        QVERIFY(list.at(2).isError);
        QCOMPARE(list.at(2).content, noCredits ? QStringLiteral("【您的积分不足，请每日签到获取免费积分】")
                                               : QStringLiteral("【请求失败，请稍后再试】"));
        QCOMPARE(list.at(2).kind, noCredits ? ChatMessageKind::creditNotice : ChatMessageKind::serverError);
        // An unanswered submit stays on record, so no later opening sends it again unasked.
        QVERIFY(!list.at(1).pendingRequestId);
        // An unanswered submit leaves an engaged but empty pending id, since no id ever arrived;
        // answered failures leave it unset.
        QCOMPARE(list.at(2).pendingRequestId, unanswered ? std::optional<QString>(QString()) : std::nullopt);
        QCOMPARE(handler.state(), AnalysisState::failed);
        QVERIFY(!run.updates.last().working);
        QCOMPARE(run.stored(), list);
        // A failed submit starts neither the preview nor any poll.
        QVERIFY(run.f.backend.requestsTo(kCompletion).isEmpty());
        QVERIFY(run.f.backend.requestsTo(kStatus).isEmpty());
    }

    // A run that cannot record that it is about to buy buys nothing; its failure reads
    // as what it is, under no "loading" title.
    void aStoreThatRefusesStopsTheRunBeforeItBuys()
    {
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        // Saved before the store is locked, so the conversation is on record and only later writes
        // fail.
        BaziChatService::instance().saveChatHistory(kChatId, *run.messages);
        makeStoreReadOnly();
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));

        // Not even the submit is sent.
        QVERIFY(run.f.backend.requests().isEmpty());
        const ChatMessage &bubble = run.messages->at(1);
        QVERIFY(bubble.isError);
        QVERIFY(!bubble.isSending);
        QVERIFY(!bubble.content.isEmpty());
        QVERIFY2(!bubble.content.contains(QStringLiteral("正在加载")) && !bubble.content.contains(QStringLiteral("Loading")),
                 qPrintable(bubble.content));
        QVERIFY(!run.updates.last().working);
    }

    void withoutASessionNothingIsSent()
    {
        Run run;
        // With the api_token gone there is no session.
        run.f.credentials.entries.clear();
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));
        QVERIFY(run.f.backend.requestsTo(kSubmit).isEmpty());
        QCOMPARE(run.messages->last().content, QStringLiteral("【请求失败，请稍后再试】"));
    }

    void invalidIndexChangesNothing()
    {
        Run run;
        BaziAnalysisHandler handler = run.handler();
        // Index 5 is past a two-message list: no message changes, no update is sent, and the log
        // names the index and the length.
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 5));
        QCOMPARE(run.messages->size(), 2);
        QVERIFY(run.updates.isEmpty());
        QVERIFY(run.f.logText().contains(QStringLiteral("无效的消息索引: 5，消息列表长度: 2")));
    }

    // The chat-completion service failing, or refusing its own account, is an error of
    // that service: never a credit notice of ours.
    // The quick analysis is a free preview: its failure leaves a short note and the
    // paid analysis is still polled and typed.
    void quickAnalysisFailureLeavesThePaidAnalysis_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("service down") << FakeReply::text("<html>down</html>", 502);
        const QJsonObject refusal{{QStringLiteral("message"), QStringLiteral("AppIdNoAuthError")},
                                  {QStringLiteral("code"), QStringLiteral("11200")}};
        QTest::newRow("service refuses its account") << FakeReply::json({{QStringLiteral("error"), refusal}}, 403);
        FakeReply cut = completion(QStringLiteral("一段思考。"));
        cut.cutAfter = 10;
        QTest::newRow("reply cut") << cut;
    }
    void quickAnalysisFailureLeavesThePaidAnalysis()
    {
        QFETCH(FakeReply, reply);
        const QString analysis = QStringLiteral("完整分析：日主得令。");
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, reply);
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("completed"), analysis));
        // A standing products reply, since the run may fetch recommendations at any point.
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));

        const ChatMessage &note = run.messages->at(1);
        // The preview bubble gets this note; it is not marked as an error.
        QCOMPARE(note.content, QStringLiteral("思考过程暂时无法生成，完整分析正在进行中……"));
        QVERIFY(!note.isError);
        QVERIFY(!note.isSending);
        QCOMPARE(run.messages->at(2).content, analysis);
        QVERIFY(!run.messages->at(2).isError);
        QCOMPARE(run.f.backend.requestsTo(kSubmit).size(), 1);
        QCOMPARE(run.stored().value(2).content, analysis);
    }

    void pollEndsAfter120UnfinishedAttemptsWithStages()
    {
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, completion(QStringLiteral("一段思考。")));
        // Every status path answers 202 with no data, so no attempt ever finishes.
        run.f.backend.scriptPrefix("GET", kStatus, FakeReply::json({{QStringLiteral("status"), true}}, 202));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));

        // Exactly 120 polls, then a timeout error on the waiting bubble.
        QCOMPARE(run.f.backend.requestsTo(kStatus).size(), 120);
        const ChatMessage &waiting = run.messages->at(2);
        QCOMPARE(waiting.content, QStringLiteral("【请求失败，请稍后再试】"));
        QVERIFY(waiting.isError);
        QVERIFY(!waiting.isSending);
        QCOMPARE(waiting.kind, ChatMessageKind::timeoutError);
        QCOMPARE(handler.state(), AnalysisState::failed);
        QVERIFY(!handler.isPolling());
        QVERIFY(run.f.logText().contains(QStringLiteral("轮询八字分析结果超时")));

        // The stages the waiting bubble went through, in order, each once.
        QStringList stages;
        // Keeps each new waiting text seen at index 2, skipping repeats of the last one; the
        // waiting texts begin with 【AI.
        for (const ChatUpdate &u : std::as_const(run.updates)) {
            if (u.messages.size() < 3)
                continue;
            const QString text = u.messages.at(2).content;
            if (text.startsWith(QStringLiteral("【AI")) && (stages.isEmpty() || stages.last() != text))
                stages.append(text);
        }
        QCOMPARE(stages, (QStringList{Run::waiting(1), Run::waiting(2), Run::waiting(3)}));
    }

    void pollOutcomes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("bubble");
        // 5 + 1195 + 4 = 1204 code units, ending in the credit words.
        const QString analysis1200 = QStringLiteral("财运亨通，") + QString(1195, QChar(u'水')) + QStringLiteral("积分不足");
        // 795 + 4 = 799 code units ending in the credit words: read as the credit notice, while
        // the 1204-unit analysis below is kept as it is.
        QTest::newRow("credit words in a short analysis")
            << status(QStringLiteral("completed"), QString(795, QChar(u'木')) + QStringLiteral("积分不足"))
            << QStringLiteral("【您的积分不足，请每日签到获取免费积分】");
        QTest::newRow("credit words in a long financial analysis") << status(QStringLiteral("completed"), analysis1200)
                                                                   << analysis1200;
        // The traditional-character notice is shown as the simplified one.
        QTest::newRow("a traditional-Chinese notice as the content")
            << status(QStringLiteral("completed"), QStringLiteral("【您的積分不足，請每日簽到獲取免費積分】"))
            << QStringLiteral("【您的积分不足，请每日签到获取免费积分】");
        QTest::newRow("403 with an HTML body") << FakeReply::text("<html>no</html>", 403)
                                               << QStringLiteral("【您的积分不足，请每日签到获取免费积分】");
        QTest::newRow("failed status") << FakeReply::json({{QStringLiteral("status"), true},
                                                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), QStringLiteral("failed")}}}})
                                       << QStringLiteral("【请求失败，请稍后再试】");
    }
    void pollOutcomes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, bubble);
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, completion(QStringLiteral("一段思考。")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), reply);
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));
        QCOMPARE(run.messages->at(2).content, bubble);
        QVERIFY(!run.messages->at(2).isSending);
        // The kind is creditNotice exactly when the bubble shows the notice.
        QCOMPARE(run.messages->at(2).kind == ChatMessageKind::creditNotice, bubble.startsWith(QStringLiteral("【您的积分")));
        // Each outcome ends the poll at its first reply.
        QCOMPARE(run.f.backend.requestsTo(kStatus).size(), 1);
        // The credit notice still brings the products (started, not awaited).
        if (bubble.startsWith(QStringLiteral("【您的积分")))
            QVERIFY(waitUntil([&] { return run.messages->size() == 4; }));
        QCOMPARE(run.stored().value(2).content, bubble);
    }

    // A status reply lost on the way is one failed attempt; the poll goes on to the
    // analysis that was paid for.
    void pollOutlastsABadReply_data()
    {
        QTest::addColumn<FakeReply>("bad");
        FakeReply dropped;
        dropped.dropConnection = true;
        // The reply is cut after 5 bytes.
        FakeReply cut = status(QStringLiteral("processing"), QString());
        cut.cutAfter = 5;
        QTest::newRow("connection dropped") << dropped;
        QTest::newRow("reply cut") << cut;
        QTest::newRow("HTML 502") << FakeReply::text("<html>bad gateway</html>", 502);
    }
    void pollOutlastsABadReply()
    {
        QFETCH(FakeReply, bad);
        const QString analysis = QStringLiteral("完整分析：日主得令。");
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, completion(QStringLiteral("一段思考。")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), bad);
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("completed"), analysis));
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));
        // Two polls: the bad reply counted as one attempt and the next one finished.
        QCOMPARE(run.f.backend.requestsTo(kStatus).size(), 2);
        QCOMPARE(run.messages->at(2).content, analysis);
        QVERIFY(!run.messages->at(2).isError);
        QCOMPARE(run.stored().value(2).content, analysis);
        QCOMPARE(run.f.backend.requestsTo(kSubmit).size(), 1);
    }

    void productsAtTheTwelfthAttemptSitBelowTheWaitingBubble()
    {
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, completion(QStringLiteral("一段思考。")));
        // Thirty unfinished polls come before the completed one.
        for (int n = 0; n < 30; ++n)
            run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("processing")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("completed"), QStringLiteral("好。")));
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler.getAndDisplayBaziAnalysis(run.first, 1));

        QCOMPARE(run.f.backend.requestsTo(kProducts).size(), 1);
        const QList<ChatMessage> &list = *run.messages;
        QCOMPARE(list.size(), 4);
        QVERIFY(list.at(3).isProductRecommendation);
        QCOMPARE(list.at(2).content, QStringLiteral("好。"));
        // The stage change after attempt 30 went to the waiting bubble.
        bool stageTwoOnBubble = false;
        // An update with four messages whose index 2 shows stage 2 proves the products were
        // already below the bubble when the stage changed.
        for (const ChatUpdate &u : std::as_const(run.updates))
            if (u.messages.size() == 4 && u.messages.at(2).content == Run::waiting(2))
                stageTwoOnBubble = true;
        QVERIFY(stageTwoOnBubble);
    }

    void recommendationsAfterNotReadyRounds()
    {
        Run run;
        const QString path = kProducts + QStringLiteral("ai_9");
        // Three not-ready answers, then the products.
        for (int n = 0; n < 3; ++n)
            run.f.backend.script("GET", path, notReady());
        run.f.backend.script("GET", path, products(kTwoProducts));
        BaziAnalysisHandler handler = run.handler();
        runTask(handler._getProductRecommendations(QStringLiteral("ai_9")));
        // Four requests: three not-ready rounds and the one that brought products.
        QCOMPARE(run.f.backend.requestsTo(path).size(), 4);
        QCOMPARE(run.messages->size(), 3);
        QVERIFY(run.messages->last().isProductRecommendation);

        // Asked again for the same request, nothing is sent; a new request in the same
        // conversation adds no second message.
        runTask(handler._getProductRecommendations(QStringLiteral("ai_9")));
        run.f.backend.script("GET", kProducts + QStringLiteral("ai_10"), products(kTwoProducts));
        runTask(handler._getProductRecommendations(QStringLiteral("ai_10")));
        QCOMPARE(run.f.backend.requestsTo(path).size(), 4);
        QCOMPARE(run.messages->size(), 3);
        // The single recommendation message was saved too.
        QCOMPARE(run.stored(), *run.messages);
    }

    void recommendationsThatNeverComeEnd()
    {
        Run run;
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_9"), notReady());
        BaziAnalysisHandler handler = run.handler();
        runTask(handler._getProductRecommendations(QStringLiteral("ai_9")));
        // Never ready: it gives up after exactly recommendationRounds requests and adds nothing.
        QCOMPARE(run.f.backend.requestsTo(kProducts).size(), BaziAnalysisHandler::recommendationRounds);
        QCOMPARE(run.messages->size(), 2);
    }

    // Each of these rows gets one request and no message, so junk, unlike a not-ready answer, is
    // not asked again.
    void recommendationJunkAddsNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("empty list") << products({});
        QTest::newRow("list of texts") << products({QStringLiteral("a"), 1});
        QTest::newRow("HTML") << FakeReply::text("<html></html>");
        QTest::newRow("server error") << FakeReply::text("oops", 500);
        QTest::newRow("other code") << FakeReply::json({{QStringLiteral("code"), 1}});
    }
    void recommendationJunkAddsNothing()
    {
        QFETCH(FakeReply, reply);
        Run run;
        run.f.backend.script("GET", kProducts + QStringLiteral("ai_9"), reply);
        BaziAnalysisHandler handler = run.handler();
        runTask(handler._getProductRecommendations(QStringLiteral("ai_9")));
        QCOMPARE(run.messages->size(), 2);
        QCOMPARE(run.f.backend.requestsTo(kProducts).size(), 1);
    }

    void hostileRequestIdStaysOneSegment()
    {
        Run run;
        BaziAnalysisHandler handler = run.handler();
        // The id holds slashes and a query; the recorded path still starts with kProducts and the
        // limit query survives.
        runTask(handler._getProductRecommendations(QStringLiteral("../../auth/x?y=1")));
        const QList<RecordedRequest> sent = run.f.backend.requests();
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().path.startsWith(kProducts));
        QCOMPARE(sent.first().queryValue(QStringLiteral("limit")), QStringLiteral("8"));
    }

    void runGoesOnAndSavesAfterThePageClosed()
    {
        Run run;
        run.f.backend.script("POST", kSubmit, submitted());
        run.f.backend.script("POST", kCompletion, completion(QStringLiteral("一段思考。")));
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), FakeReply{status(QStringLiteral("processing"))});
        run.f.backend.script("GET", kStatus + QStringLiteral("ai_1"), status(QStringLiteral("completed"), QStringLiteral("完整分析。")));
        run.f.backend.setDefault("GET", kProducts + QStringLiteral("ai_1"), products(kTwoProducts));

        // Deleted once the preview request is out; the QPointer captured in the callback goes null
        // with it.
        auto *page = new QObject;
        QPointer<QObject> alive(page);
        int shown = 0;
        // start() launches the run without the test awaiting it; the run is watched only through
        // the store.
        const QPointer<BaziAnalysisHandler> handler = BaziAnalysisHandler::start(
            BaziChatService::instance(), chart(), kChatId, run.messages,
            [alive, &shown](const ChatUpdate &) {
                if (alive)
                    ++shown;
            },
            run.first, 1);
        QVERIFY(run.f.backend.waitForRequest("POST", kCompletion));
        delete page;
        // Four stored messages: the analysis and products were saved after the QObject had been
        // deleted.
        QVERIFY(waitUntil([&] { return run.stored().size() == 4; }, 10000));

        const QList<ChatMessage> stored = run.stored();
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.at(2).content, QStringLiteral("完整分析。"));
        QVERIFY(!stored.at(2).isSending);
        QVERIFY(stored.at(3).isProductRecommendation);
        // Some updates arrived while the QObject was still alive.
        QVERIFY(shown > 0);
    }

    void typingKeepsParagraphBreaksAndRemovesStaleStatusBubbles()
    {
        Run run;
        const ChatMessage target(Run::waiting(1), MessageType::ai,
                                 {.id = QStringLiteral("w"), .isSending = true, .kind = ChatMessageKind::analysisWaiting});
        run.messages->append(target);
        run.messages->append(ChatMessage(QStringLiteral("AI分析已完成"), MessageType::ai,
                                         {.id = QStringLiteral("stale"), .kind = ChatMessageKind::loadingStatus}));
        BaziAnalysisHandler handler = run.handler();
        // At 0.2, typing lasts long enough for the cleanup timer to fire before it ends.
        Timing::setScale(0.2); // typing long enough for the cleanup timer to fire
        const QString first(20, QChar(u'甲')), second(20, QChar(u'乙'));
        // 20 甲, four newlines, 20 乙, two newlines: the run of four collapses to one paragraph
        // break.
        runTask(handler._simulateTypingBaziAnalysis(target, 2, first + QStringLiteral("\n\n\n\n") + second +
                                                                   QStringLiteral("\n\n")));

        // Three messages: the stale status bubble is gone.
        QCOMPARE(run.messages->size(), 3);
        QCOMPARE(run.messages->at(2).content, first + QStringLiteral("\n\n") + second + QStringLiteral("\n\n"));
        QVERIFY(!run.messages->at(2).isSending);
        QCOMPARE(run.stored(), *run.messages);
        // One update per code unit and per paragraph break, each naming the typed row.
        int typedSteps = 0;
        for (const ChatUpdate &u : std::as_const(run.updates))
            if (u.changedIndex == 2 && u.working)
                ++typedSteps;
        // 42 = 20 + 20 characters plus 2 paragraph breaks.
        QCOMPARE(typedSteps, 42);
    }

    // The conversation was emptied while the paid-for analysis was typed: the analysis
    // still ends up in it, whole, as a message of its own.
    void aFinishedAnalysisWhoseBubbleWentIsAppended()
    {
        Run run;
        const ChatMessage target(Run::waiting(1), MessageType::ai, {.id = QStringLiteral("w"), .isSending = true});
        run.messages->append(target);
        BaziAnalysisHandler handler(BaziChatService::instance(), chart(), kChatId, run.messages,
                                    [&](const ChatUpdate &u) {
                                        // Clears the whole list on the first update to the typed
                                        // row, so the bubble is gone mid-typing.
                                        if (u.changedIndex == 2)
                                            run.messages->clear();
                                    });
        const QString analysis = QStringLiteral("## 命局\n\n身强喜水。");
        runTask(handler._simulateTypingBaziAnalysis(target, 2, analysis));

        QCOMPARE(run.messages->size(), 1);
        const ChatMessage &kept = run.messages->first();
        // The id begins with bazi_error_, though it is neither isError nor isSending and holds the
        // whole analysis.
        QVERIFY(kept.id.startsWith(QStringLiteral("bazi_error_")));
        QCOMPARE(kept.content, analysis);
        QCOMPARE(kept.type, MessageType::ai);
        QVERIFY(!kept.isSending);
        QVERIFY(!kept.isError);
        QCOMPARE(run.stored(), *run.messages);
    }

    void typingPauses_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("millisecond");
        QTest::addColumn<int>("pause");
        // Rows pin the pause for lengths on either side of 200 and beyond 500 at chosen
        // millisecond values.
        QTest::newRow("short") << 200 << 123 << 13;
        QTest::newRow("middle") << 201 << 990 << 8;
        QTest::newRow("long") << 501 << 9 << 14;
    }
    void typingPauses()
    {
        QFETCH(int, length);
        QFETCH(int, millisecond);
        QFETCH(int, pause);
        QCOMPARE(BaziAnalysisHandler::quickTypingPause(length, millisecond).count(), pause);
    }

    // A heading already in the message (the resumed notice's pending text) stays in front
    // of the quick analysis; its text is shared with the message, and freed only once
    // (a memory checker sees the difference).
    void headingStaysInFrontOfTheQuickAnalysis()
    {
        Run run;
        const ChatMessage heading(QString::fromUtf16(u"正在解析..."), MessageType::ai,
                                  {.id = QStringLiteral("h"), .isSending = true});
        run.messages->append(heading);
        {
            BaziAnalysisHandler handler = run.handler();
            runTask(handler._simulateTypingAnalysis(heading, 2, QStringLiteral("甲乙丙")));
        }
        // The typed text is appended after the heading, not written over it.
        QCOMPARE(run.messages->at(2).content, QStringLiteral("正在解析...甲乙丙"));
        QCOMPARE(run.messages->at(2).kind, ChatMessageKind::normal);
    }

    void typedCharactersReachTheModelAsOneRowChange()
    {
        Run run;
        ChatMessageModel model;
        // The tester checks the model's signals and state for consistency and fails the test on
        // any breach.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.show(*run.messages);
        model.flush();
        int resets = 0, rowChanges = 0;
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        // Every change must cover row 1 alone and must never touch the id role.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    QCOMPARE(from.row(), 1);
                    QCOMPARE(to.row(), 1);
                    QVERIFY(!roles.contains(model.role("id")));
                    if (roles.contains(model.role("content")))
                        ++rowChanges;
                });
        BaziAnalysisHandler handler(BaziChatService::instance(), chart(), kChatId, run.messages,
                                    [&](const ChatUpdate &u) {
                                        // Each update is applied and flushed at once, so every
                                        // typed step reaches the model.
                                        model.apply(u);
                                        model.flush();
                                    });
        runTask(handler._simulateTypingAnalysis(run.first, 1, QStringLiteral("甲乙丙")));
        QCOMPARE(resets, 0);
        // At least one content change for each of the three characters, with no reset.
        QVERIFY(rowChanges >= 3);
        QCOMPARE(model.get(1).value(QStringLiteral("content")).toString(), QStringLiteral("甲乙丙"));
    }
};

QTEST_GUILESS_MAIN(BaziAnalysisHandlerTest)
#include "test_bazi_analysis_handler.moc"
