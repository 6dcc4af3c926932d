// A chart's paid analysis across a kill: a new page over the same store fetches what
// was bought, never buys it again, and leaves the other charts' conversations alone.
#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_chat_service.h"
#include "unit/api/api_fixture.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QJsonArray>
#include <QTest>
#include <algorithm>

namespace {

// Drives whole BaziChatPageState pages over one World whose fake backend and chat store outlive
// each page, kills pages mid-run, reopens them and checks what the store and the new page hold.
// Each test scripts backend replies by method and path, opens a page, waits on the stored history
// or the page's shared messages, and then counts requests per path with sent() to prove how many
// submits (charges) and status polls went out. Histories are keyed by BaziChatService::getChatId
// of a chart. polling() seeds the store as a killed run leaves it, so a test can start from a
// pending request with no submit at all.
const QString kSubmit = QStringLiteral("/api/ai/submit");
// A prefix: the request id is appended to form the poll path, e.g. kStatus + "ai_7".
const QString kStatus = QStringLiteral("/api/ai/status/");
// The preview is posted here; delaying its reply lets a test kill the page before the preview is
// written.
const QString kCompletion = QStringLiteral("/v1/chat/completions");
// Tests detect the end of a resumed poll by this text appearing at index 1 of the stored history.
const QString kAnalysis = QStringLiteral("## 命局\n\n身强喜水。");
const QString kFailed = QStringLiteral("【请求失败，请稍后再试】");

// The tests rely on a different lunarDate giving a different chat id, and so a separate stored
// conversation.
BaziResult chart(const QString &lunarDate = QStringLiteral("庚午年"))
{
    BaziResult r;
    r.name = QStringLiteral("林道");
    r.gender = QStringLiteral("女");
    r.lunarDate = lunarDate;
    r.solarDate = QStringLiteral("1990-03-07");
    r.eightCharacters = QStringLiteral("庚午 己卯 丙子 壬辰");
    r.wuxing = QStringLiteral("木:1,火:2,土:1,金:1,水:3");
    r.language = QStringLiteral("zh");
    return r;
}
// Another person: another conversation.
BaziResult otherChart() { return chart(QStringLiteral("甲子年")); }

FakeReply submitted(const QString &id)
{
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("message"), QString()},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), id}}}});
}
// A null content (the default) leaves the content key out entirely; an empty but non-null string
// would still add it.
FakeReply status(const QString &state, const QString &content = {})
{
    QJsonObject data{{QStringLiteral("status"), state}};
    if (!content.isNull())
        data.insert(QStringLiteral("content"), content);
    return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("code"), 0}, {QStringLiteral("data"), data}});
}
// delayMs holds the preview reply back so the first page can be killed while the preview is still
// outstanding.
FakeReply thinking(int delayMs = 0)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QStringLiteral("先看日主。")}};
    return FakeReply::json({{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}},
                           200, delayMs);
}

// A conversation as a run leaves it while it polls: the preview, then the waiting
// bubble holding the request.
QList<ChatMessage> polling(const QString &requestId)
{
    // The bubble is isSending with pendingRequestId set, which nothingPending() later requires to
    // be cleared once the poll has ended.
    return {ChatMessage(QStringLiteral("先看日主。\n\n【思考中...】"), MessageType::ai,
                        {.id = QStringLiteral("first"), .isSparkAi = true}),
            ChatMessage(AnalysisTexts::waitingText(1), MessageType::ai,
                        {.id = QStringLiteral("bazi_analysis_result_1"),
                         .isSending = true,
                         .kind = ChatMessageKind::analysisWaiting,
                         .pendingRequestId = requestId})};
}

// One signed-in user, the store and the backend that outlive every page.
struct World : ApiFixture
{
    // The api_token entry is the session; the Chinese UI language matches the Chinese bubble texts
    // the tests expect.
    World()
    {
        credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        ctx.navigator.uiLanguage = UiLanguage::Zh;
    }
    // Runs in the destructor body, so any run still going ends before the ApiFixture base and its
    // backend and store are destroyed.
    ~World() { endSessionWork(); }

    // The chart is set before start(); the caller owns the returned page.
    std::unique_ptr<BaziChatPageState> open(const BaziResult &c = chart())
    {
        auto page = std::make_unique<BaziChatPageState>();
        page->setChart(QVariant::fromValue(c));
        page->start();
        return page;
    }
    // The app killed: the page and every run gone at once, nothing saved on the way out.
    static void kill(std::unique_ptr<BaziChatPageState> &page)
    {
        // The page goes first, then its runs, so nothing of the first app is left to touch the
        // store the next page opens.
        page.reset();
        endSessionWork();
    }
    static QList<ChatMessage> stored(const BaziResult &c = chart())
    {
        // Reads straight from the store, not from a page, so assertions see exactly what a later
        // app would load.
        return BaziChatService::instance().loadChatHistory(BaziChatService::getChatId(c));
    }
    static void store(const QList<ChatMessage> &messages, const BaziResult &c = chart())
    {
        BaziChatService::instance().saveChatHistory(BaziChatService::getChatId(c), messages);
    }
    qsizetype sent(const QString &path) const { return backend.requestsTo(path).size(); }
};

// An engaged optional counts as pending even when it holds an empty id.
bool nothingPending(const QList<ChatMessage> &messages)
{
    return std::none_of(messages.cbegin(), messages.cend(), [](const ChatMessage &m) { return m.pendingRequestId; });
}

} // namespace

class AnalysisResumeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Polling delays and typing run at a thousandth of their length; cleanup restores real timing
    // for the next test.
    void init() { Timing::setScale(0.001); }
    void cleanup() { Timing::setScale(1.0); }

    // Killed once the request id was in: the next app polls it and shows the analysis
    // where it belongs, with one submit (one charge) in all.
    void restartedAppFetchesThePaidAnalysis_data()
    {
        QTest::addColumn<QString>("killAt"); // the request the first app was waiting for
        QTest::addColumn<bool>("previewWritten");
        // Killed once a status GET was sent: the submit had answered and the undelayed preview was
        // written.
        QTest::newRow("while polling") << kStatus + QStringLiteral("ai_7") << true;
        // The preview reply is delayed, so the kill lands while the preview is still outstanding.
        QTest::newRow("while the preview is written") << kCompletion << false;
    }
    void restartedAppFetchesThePaidAnalysis()
    {
        QFETCH(QString, killAt);
        QFETCH(bool, previewWritten);
        World w;
        w.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_7")));
        // setDefault answers every request to a path, whereas script queues a single reply.
        w.backend.setDefault("POST", kCompletion, thinking(previewWritten ? 0 : 60000));
        w.backend.setDefault("GET", kStatus + QStringLiteral("ai_7"), status(QStringLiteral("processing")));
        auto page = w.open();
        QVERIFY(w.backend.waitForRequest(killAt == kCompletion ? "POST" : "GET", killAt));
        World::kill(page);

        // The same request id now reads as completed, so the reopened page needs only to poll it.
        w.backend.setDefault("GET", kStatus + QStringLiteral("ai_7"), status(QStringLiteral("completed"), kAnalysis));
        page = w.open();
        QVERIFY2(waitUntil([&] { return World::stored().value(1).content == kAnalysis; }, 10000),
                 qPrintable(w.logText()));

        const QList<ChatMessage> stored = World::stored();
        // Still one submit: the reopened page fetched the paid analysis without buying it again.
        QCOMPARE(w.sent(kSubmit), 1);
        QVERIFY(!stored.at(1).isSending);
        QVERIFY(!stored.at(1).isError);
        QCOMPARE(stored.at(1).requestId, QStringLiteral("ai_7"));
        QVERIFY(nothingPending(stored));
        QCOMPARE(stored.at(0).isSparkAi, previewWritten);
        // With no preview written, the first bubble is left with the unavailable text, not the
        // thinking text.
        if (!previewWritten)
            QCOMPARE(stored.at(0).content, AnalysisTexts::quickAnalysisUnavailableText());
        QVERIFY(!stored.at(0).isSending);
        QTRY_COMPARE(page->sharedMessages()->value(1).content, kAnalysis);
        QVERIFY(!page->_isAiWorking());

        // Opened once more, the finished conversation asks nothing.
        const qsizetype polls = w.sent(kStatus + QStringLiteral("ai_7"));
        World::kill(page);
        page = w.open();
        QCOMPARE(*page->sharedMessages(), World::stored());
        QCOMPARE(w.sent(kStatus + QStringLiteral("ai_7")), polls);
        QCOMPARE(w.sent(kSubmit), 1);
    }

    // However the fetched poll ends, it ends as the run would have, and the request is
    // no longer pending.
    void pendingPollEndings_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<bool>("isError");
        QTest::newRow("completed") << status(QStringLiteral("completed"), kAnalysis) << kAnalysis << false;
        QTest::newRow("failed") << status(QStringLiteral("failed")) << kFailed << true;
        QTest::newRow("refused for credits") << FakeReply::text("<html>no</html>", 403)
                                             << QStringLiteral("【您的积分不足，请每日签到获取免费积分】") << true;
    }
    void pendingPollEndings()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, bubble);
        QFETCH(bool, isError);
        World w;
        // Stored before the page opens, so the only path to the result is polling ai_7; the
        // scripted reply is answered once.
        World::store(polling(QStringLiteral("ai_7")));
        w.backend.script("GET", kStatus + QStringLiteral("ai_7"), reply);
        auto page = w.open();
        QVERIFY(waitUntil([&] { return !World::stored().value(1).isSending; }, 10000));

        const QList<ChatMessage> stored = World::stored();
        QCOMPARE(stored.at(1).content, bubble);
        QCOMPARE(stored.at(1).isError, isError);
        QVERIFY(nothingPending(stored));
        // One poll and no submit: the pending request was fetched, not bought again.
        QCOMPARE(w.sent(kStatus + QStringLiteral("ai_7")), 1);
        QCOMPARE(w.sent(kSubmit), 0);
        QTRY_COMPARE(page->sharedMessages()->value(1).content, bubble);
    }

    // Killed before the submit's reply came: whether it was charged cannot be known.
    // No app sends it again by itself; the failure's Retry does, when the user asks.
    void unansweredSubmitIsSentAgainOnlyByRetry()
    {
        World w;
        // The submit's reply is held back, so the kill lands after the submit left but before any
        // request id came.
        FakeReply late = submitted(QStringLiteral("ai_7"));
        late.delayMs = 60000;
        w.backend.script("POST", kSubmit, late);
        auto page = w.open();
        QVERIFY(w.backend.waitForRequest("POST", kSubmit));
        World::kill(page);

        // Two reopenings in a row each show the failure; neither resends the submit.
        for (int opening = 0; opening < 2; ++opening) {
            page = w.open();
            QVERIFY(waitUntil([&] { return World::stored().value(0).isError; }));
            QTRY_COMPARE(page->sharedMessages()->value(0).content, kFailed);
            // The stored conversation is reduced to the single error message.
            QCOMPARE(World::stored().size(), 1);
            QVERIFY(page->_hasErrorMessage());
            World::kill(page);
        }
        QCOMPARE(w.sent(kSubmit), 1);

        page = w.open();
        QTRY_VERIFY(page->sharedMessages()->value(0).isError);
        // Replies for a new request id are scripted first, so the retry's run can submit, preview
        // and poll to completion.
        w.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_8")));
        w.backend.setDefault("POST", kCompletion, thinking());
        w.backend.setDefault("GET", kStatus + QStringLiteral("ai_8"), status(QStringLiteral("completed"), kAnalysis));
        page->_retryMessage(page->sharedMessages()->at(0).id);
        QVERIFY(waitUntil([&] { return World::stored().value(1).content == kAnalysis; }, 10000));
        // A second submit, and only because Retry was asked for.
        QCOMPARE(w.sent(kSubmit), 2);
        QVERIFY(nothingPending(World::stored()));
    }

    // Each conversation fetches only its own request, whether the page opens on it or
    // the history dialog switches to it.
    void otherChartsKeepTheirPendingRequest()
    {
        World w;
        // A copy of the other chart's stored conversation, so it can be compared unchanged later.
        const QList<ChatMessage> other = polling(QStringLiteral("ai_9"));
        World::store(polling(QStringLiteral("ai_7")));
        World::store(other, otherChart());
        w.backend.setDefault("GET", kStatus + QStringLiteral("ai_7"), status(QStringLiteral("completed"), kAnalysis));
        w.backend.setDefault("GET", kStatus + QStringLiteral("ai_9"), status(QStringLiteral("completed"), kAnalysis));
        BaziChatService::instance().saveBaziResult(BaziChatService::getChatId(otherChart()), otherChart());

        auto page = w.open();
        QVERIFY(waitUntil([&] { return World::stored().value(1).content == kAnalysis; }, 10000));
        // While the first chart is open, the other chart's request is never polled.
        QCOMPARE(w.sent(kStatus + QStringLiteral("ai_9")), 0);
        QCOMPARE(World::stored(otherChart()), other);

        // The history dialog is scripted to answer with the other chart's chat id.
        w.ctx.navigator.scriptDialog(QStringLiteral("ChatHistoryDialog"), BaziChatService::getChatId(otherChart()));
        page->_showChatHistory();
        QVERIFY(waitUntil([&] { return World::stored(otherChart()).value(1).content == kAnalysis; }, 10000));
        QTRY_COMPARE(page->chatId(), BaziChatService::getChatId(otherChart()));
        QTRY_COMPARE(page->sharedMessages()->value(1).content, kAnalysis);
        QCOMPARE(w.sent(kSubmit), 0);
    }
};

QTEST_GUILESS_MAIN(AnalysisResumeTest)
#include "test_analysis_resume.moc"
