// The chat page's logic without a window: what opening a conversation leads to, the
// working and loading states, leaving, switching and clearing.
#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_chat_service.h"
#include "pages/chat/chat_history_handler.h"
#include "services/chat/conversation_lists.h"
#include "unit/api/api_fixture.h"
#include "utils/timing.h"

#include <QTest>

namespace {

// The name can be set because the switching test stores a chart under an id that carries a
// different name.
BaziResult chart(const QString &name = QStringLiteral("林道"))
{
    BaziResult r;
    r.name = name;
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("庚午年 二月");
    r.solarDate = QStringLiteral("1990-03-07");
    r.eightCharacters = QStringLiteral("庚午 己卯 丙子 壬辰");
    r.wuxing = QStringLiteral("木:1,火:2,土:1,金:1,水:3");
    r.language = QStringLiteral("zh");
    return r;
}

// Builds an assistant message with the flags the page logic checks: sending, error, isSparkAi and
// the message kind.
ChatMessage ai(const QString &text, bool error = false, bool sending = false, bool spark = false,
               ChatMessageKind kind = ChatMessageKind::normal)
{
    return ChatMessage(text, MessageType::ai, {.isSending = sending, .isError = error, .isSparkAi = spark, .kind = kind});
}
// The backend analysis's waiting bubble.
ChatMessage waiting(int stage, bool sending = true)
{
    return ai(AnalysisTexts::waitingText(stage), false, sending, false, ChatMessageKind::analysisWaiting);
}
ChatMessage user(const QString &text) { return ChatMessage(text, MessageType::user); }

} // namespace

class ChatPageStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The timing scale is cut to a thousandth so the page's waits finish quickly. cleanup sets it
    // back to 1.0 so later tests run with normal timing.
    void init() { Timing::setScale(0.001); }
    void cleanup() { Timing::setScale(1.0); }

    // Columns are the stored history, whether the plan appends a placeholder, and the index to
    // analyse, where -1 means none. An empty or user-only history gets a placeholder and no
    // analysis. A lone heading is analysed at index 0. A long text, or a short text with the
    // finished marker, needs nothing. Collecting text alone gets a placeholder, and collecting
    // text followed by an empty message analyses that empty message at index 2.
    void loadDecisions_data()
    {
        QTest::addColumn<QList<ChatMessage>>("stored");
        QTest::addColumn<bool>("append");
        QTest::addColumn<int>("analyse");
        // 120 copies of one character, used as a long analysis text.
        const QString full(120, QChar(u'析'));
        QTest::newRow("never seen") << QList<ChatMessage>{} << true << -1;
        QTest::newRow("only the user spoke") << QList<ChatMessage>{user(QStringLiteral("你好"))} << true << -1;
        QTest::newRow("credit heading alone")
            << QList<ChatMessage>{ai(QStringLiteral("八字解析：林道"))} << false << 0;
        QTest::newRow("full analysis, then a short error")
            << QList<ChatMessage>{ai(full), ai(QStringLiteral("【请求失败】"), true)} << false << -1;
        QTest::newRow("finished marker in a short text")
            << QList<ChatMessage>{ai(QStringLiteral("【分析完成】好")), ai(QString())} << false << -1;
        QTest::newRow("collecting only")
            << QList<ChatMessage>{ai(QStringLiteral("【基础信息收集】姓名"))} << true << -1;
        QTest::newRow("collecting, then an empty one")
            << QList<ChatMessage>{user(QStringLiteral("问")), ai(QStringLiteral("【基础信息收集】")), ai(QString())}
            << false << 2;
    }
    void loadDecisions()
    {
        QFETCH(QList<ChatMessage>, stored);
        QFETCH(bool, append);
        QFETCH(int, analyse);
        // planFor works on the stored list alone, so no handler, service or fixture is needed.
        const ChatHistoryHandler::LoadPlan plan = ChatHistoryHandler::planFor(stored);
        QCOMPARE(plan.appendPlaceholder, append);
        QCOMPARE(plan.analyseIndex, analyse);
    }

    // Only a sending message of kind analysisWaiting or loadingStatus counts as loading. It does
    // not count when the message is not sending, when an error appears anywhere in the list, when
    // a sparkAi message is still sending before it, or when the kind is questionPending, whatever
    // the text says.
    void loadingResults_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<bool>("loading");
        // Decided by the kind: the wording of a bubble does not make it a wait.
        QTest::newRow("waiting bubble") << QList<ChatMessage>{waiting(1)} << true;
        QTest::newRow("waiting, not sending") << QList<ChatMessage>{waiting(1, false)} << false;
        QTest::newRow("quick analysis still typed")
            << QList<ChatMessage>{ai(QStringLiteral("分析"), false, true, true), waiting(2)} << false;
        QTest::newRow("an error anywhere") << QList<ChatMessage>{ai(QStringLiteral("x"), true), waiting(3)} << false;
        QTest::newRow("a question's progress with two markers")
            << QList<ChatMessage>{ai(QStringLiteral("【正在处理】【请稍等】"), false, true, false,
                                     ChatMessageKind::questionPending)}
            << false;
        QTest::newRow("an older version's loading line")
            << QList<ChatMessage>{ai(QStringLiteral("正在加载结果"), false, true, false, ChatMessageKind::loadingStatus)}
            << true;
    }
    void loadingResults()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(bool, loading);
        // A static check, so a plain list is enough.
        QCOMPARE(BaziChatPageState::_checkIfLoadingResults(messages), loading);
    }

    // A session token is present and the submit endpoint answers with code 403. The page must end
    // with two messages, both the history and the chart stored under the chart's id, and the page
    // free again.
    void newConversationIsStoredAndAnalysed()
    {
        ApiFixture f;
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        f.backend.script("POST", QStringLiteral("/api/ai/submit"), FakeReply::json({{QStringLiteral("code"), 403}}));
        auto page = std::make_unique<BaziChatPageState>();
        page->setChart(QVariant::fromValue(chart()));
        // start loads or creates the conversation and then submits the analysis to the backend.
        page->start();
        QVERIFY(f.backend.waitForRequest("POST", QStringLiteral("/api/ai/submit")));
        // waitUntil polls until the shared list holds two messages or it gives up.
        QVERIFY(waitUntil([&] { return page->sharedMessages()->size() == 2; }));

        // The refusal ends the work: an error last, input open, leaving allowed.
        QVERIFY(!page->isLoading());
        QVERIFY(page->_hasErrorMessage());
        QVERIFY(!page->_isAiWorking());
        // requestLeave returns true when leaving is allowed.
        QVERIFY(page->requestLeave());
        // The id is derived from the chart alone, so computing it here must give the same id the
        // page uses.
        const QString chatId = BaziChatService::getChatId(chart());
        QCOMPARE(page->chatId(), chatId);
        QCOMPARE(BaziChatService::instance().loadChatHistory(chatId).size(), 2);
        QVERIFY(BaziChatService::instance().getBaziResult(chatId).has_value());
        // QTRY_COMPARE retries until the count matches or it times out, because the model list may
        // catch up after the shared list.
        QTRY_COMPARE(page->messages()->count(), 2);
    }

    void leavingIsRefusedWhileTheAssistantWorks()
    {
        ApiFixture f;
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        // The UI language is set to Chinese so the refusal text can be compared in Chinese.
        f.ctx.navigator.uiLanguage = UiLanguage::Zh;
        BaziChatPageState page;
        page.setChart(QVariant::fromValue(chart()));
        // Sets the state directly: a sending waiting bubble, with the loading flag on.
        page._updateState({{waiting(1)}, true, QStringLiteral("c"), -1});
        QVERIFY(page._isAiWorking());
        QVERIFY(page.isLoadingResults());
        QVERIFY(!page.requestLeave());
        // The refusal shows exactly one message to the user.
        QCOMPARE(f.ctx.navigator.messageTexts(), QStringList{QStringLiteral("请等待 AI 工作完成后操作")});

        // An error as the last assistant message opens the page again, whatever the flag said.
        page._updateState({{ai(QStringLiteral("【请求失败，请稍后再试】"), true)}, true, QStringLiteral("c"), -1});
        QVERIFY(page._hasErrorMessage());
        QVERIFY(!page._isAiWorking());
        QVERIFY(page.requestLeave());
    }

    // No token is inserted, so there is no session. The scripted AlertDialog is accepted.
    void withoutASessionTheLoginDialogLeadsToLogin()
    {
        ApiFixture f;
        f.ctx.navigator.scriptDialog(QStringLiteral("AlertDialog"), true);
        BaziChatPageState page;
        page.setChart(QVariant::fromValue(chart()));
        page.start();
        QVERIFY(waitUntil([&] { return f.ctx.navigator.lastRoute() == QStringLiteral("/login"); }));
        // The dialog cannot be dismissed, and the login route uses replace rather than a push.
        QCOMPARE(f.ctx.navigator.dialogs.first().dismissible, false);
        QCOMPARE(f.ctx.navigator.routes.last().op, QStringLiteral("replace"));
        // The conversation behind it still loaded.
        QVERIFY(!page.sharedMessages()->isEmpty());
    }

    // The id carries the name 王明 while the stored chart says 王小明. After loading, both the
    // handler's chart and the stored chart must carry the name from the id.
    void switchingRepairsAStoredChartOfAnotherName()
    {
        ApiFixture f;
        BaziChatService &chats = BaziChatService::instance();
        const QString otherId = QStringLiteral("bazi_王明_男_甲子年_三月");
        chats.saveBaziResult(otherId, chart(QStringLiteral("王小明")));
        chats.saveChatHistory(otherId, {ai(QString(200, QChar(u'好')))});

        // The list the handler starts with. It must stay untouched when the handler switches.
        auto messages = std::make_shared<QList<ChatMessage>>();
        QList<ChatUpdate> updates;
        QObject page;
        // The callback records every update, so the test can check where the last one points.
        ChatHistoryHandler handler(chats, chart(), BaziChatService::getChatId(chart()), messages,
                                   [&](const ChatUpdate &u) { updates.append(u); }, {}, &page);
        runTask(handler._loadSelectedChatHistory(otherId));

        QCOMPARE(handler.chatId(), otherId);
        QCOMPARE(handler.chart().name, QStringLiteral("王明"));
        QCOMPARE(chats.getBaziResult(otherId)->name, QStringLiteral("王明"));
        // The other conversation in a list of its own; the one shown before is left as it was.
        QCOMPARE(handler.messages()->size(), 1);
        QVERIFY(messages->isEmpty());
        QCOMPARE(updates.last().chatId, otherId);
        // Compared by pointer: the last update must carry the handler's new list, not the first
        // one.
        QCOMPARE(updates.last().list, handler.messages().get());
        // Switching never starts an analysis.
        QVERIFY(f.backend.requestsTo(QStringLiteral("/api/ai/submit")).isEmpty());
    }

    // Back to a conversation whose question still runs: the page shows the very list
    // that run writes, not a second copy read from the store.
    void switchingBackShowsTheListItsRunStillWrites()
    {
        ApiFixture f;
        BaziChatService &chats = BaziChatService::instance();
        const QString otherId = QStringLiteral("bazi_王明_男_甲子年");
        BaziResult other = chart(QStringLiteral("王明"));
        other.gender = QStringLiteral("男");
        other.lunarDate = QStringLiteral("甲子年");
        chats.saveBaziResult(otherId, other);
        chats.saveChatHistory(otherId, {ai(QString(200, QChar(u'好')))});
        bool live = true;
        // forChat returns the shared list for this id. The flag must come back false because no
        // run held a list for it before.
        const SharedMessages running = ConversationLists::forChat(otherId, &live);
        QVERIFY(!live);
        *running = {ai(QString(200, QChar(u'好'))), user(QStringLiteral("问")), ai(QString(), false, true)};

        QObject page;
        // The handler starts on an empty list that belongs to another chat.
        ChatHistoryHandler handler(chats, chart(), BaziChatService::getChatId(chart()),
                                   std::make_shared<QList<ChatMessage>>(), {}, {}, &page);
        runTask(handler._loadSelectedChatHistory(otherId));
        // The same pointer, not just equal contents: the three-message list of the run, not the
        // one-message stored history.
        QCOMPARE(handler.messages(), running);
        QCOMPARE(running->size(), 3);
    }

    // A dismissed confirmation must leave the stored message in place. An accepted one empties
    // both the store and the shared list and shows a notice.
    void clearingNeedsAConfirmation()
    {
        ApiFixture f;
        BaziChatService &chats = BaziChatService::instance();
        const QString id = BaziChatService::getChatId(chart());
        chats.saveChatHistory(id, {ai(QString(200, QChar(u'好')))});
        auto messages = std::make_shared<QList<ChatMessage>>(chats.loadChatHistory(id));
        QObject page;
        ChatHistoryHandler handler(chats, chart(), id, messages, {}, {}, &page);

        // An empty QVariant is the dismissed result.
        f.ctx.navigator.scriptDialog(QStringLiteral("ConfirmDialog"), QVariant()); // dismissed
        runTask(handler.clearChatHistory());
        QCOMPARE(chats.loadChatHistory(id).size(), 1);

        f.ctx.navigator.scriptDialog(QStringLiteral("ConfirmDialog"), true);
        runTask(handler.clearChatHistory());
        // Accepting clears the store under the same id that was saved above.
        QVERIFY(chats.loadChatHistory(id).isEmpty());
        QVERIFY(messages->isEmpty());
        QVERIFY(f.ctx.navigator.messageTexts().contains(QStringLiteral("Chat history cleared")));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ChatPageStateTest)
#include "test_chat_page_state.moc"
