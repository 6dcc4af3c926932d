// Questions, retries and credit checks on the chat page, on the fake backend and a
// shrunken clock: what ends in the answer bubble, and where.
#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/bazi_chat_service.h"
#include "unit/accounts/accounts_fixture.h"
#include "utils/external_links.h"
#include "utils/spawn.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QTest>

namespace {

// Drives the chat page state through asking, retrying and credit refreshes against a fake backend
// whose replies are scripted per method and route. The reply builders shape the submit, status and
// completion bodies. storeAsBefore writes a conversation in the stored format without kinds. Page
// signs a user in with a chosen balance, stores that conversation, then builds, charts and starts
// the page, in that order, so start finds the conversation. Each test scripts the routes it needs
// before acting through the page's underscored entry points, then polls the shared list, the store
// or the recorded requests with waitUntil.
const QString kSubmit = QStringLiteral("/api/ai/submit");
// The request id is appended to this prefix to form each question's own polling route, as in
// kStatus + "ai_q1".
const QString kStatus = QStringLiteral("/api/ai/status/");
// Answered with an okReply holding the new balance in the refresh tests; both refresh entry points
// read their balance from it.
const QString kIntegral = QStringLiteral("/api/bazi/integral");
// Always set with setDefault rather than script, so it answers however many completion calls a
// test makes while it waits.
const QString kCompletion = QStringLiteral("/v1/chat/completions");
// The request id is appended too; only the late-analysis test answers it, with one product.
const QString kProducts = QStringLiteral("/api/bazi/recommend-items/by-request/");
// The exact text of a question that hit the time limit; aTimedOutQuestionStaysAnError compares the
// bubble to it character for character.
const QString kFailedEn = QStringLiteral("Request failed, please try again later");

// Every field is filled, so the comparisons with chartValue and getBaziResult check a whole value;
// its chat id keys the conversation that Page stores and stored() reads by default.
BaziResult chart()
{
    BaziResult r;
    r.name = QStringLiteral("林道");
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("庚午年");
    r.solarDate = QStringLiteral("1990-03-07");
    r.eightCharacters = QStringLiteral("庚午 己卯 丙子 壬辰");
    r.wuxing = QStringLiteral("木:1,火:2,土:1,金:1,水:3");
    r.language = QStringLiteral("zh");
    r.createdAt = QDateTime(QDate(2024, 5, 1), QTime(8, 0)); // stored and read back unchanged
    return r;
}

// Someone of the same name born on another day: another person, another conversation.
BaziResult namesake()
{
    // Starts from chart(), so name, gender, language and createdAt are shared and only the birth
    // fields differ; the switching tests rely on getChatId giving it a different id.
    BaziResult r = chart();
    r.lunarDate = QStringLiteral("甲子年");
    r.solarDate = QStringLiteral("1984-02-20");
    r.eightCharacters = QStringLiteral("甲子 丙寅 戊辰 庚申");
    r.wuxing = QStringLiteral("木:1,火:1,土:2,金:2,水:1");
    return r;
}

// Tests look messages up by id in _retryMessage and _handleLinkTap, so each one gets a short
// explicit id here.
ChatMessage msg(const QString &id, const QString &text, MessageType type, bool error = false)
{
    return ChatMessage(text, type, {.id = id, .isError = error});
}

// 150 copies of one character; a long AI message that opens most conversations as their analysis.
const QString kAnalysis = QString(150, QChar(u'析'));

// Code 0 with the request id under data; the page then polls kStatus plus that id.
FakeReply submitted(const QString &id)
{
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("message"), QString()},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("request_id"), id}}}});
}
// The only status body that carries content; its text is what a finished answer bubble is expected
// to hold.
FakeReply completed(const QString &text)
{
    return FakeReply::json({{QStringLiteral("status"), true},
                            {QStringLiteral("code"), 0},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                                                                 {QStringLiteral("content"), text}}}});
}
// A status with no content; the page keeps polling until the route is given another reply.
FakeReply processing()
{
    return FakeReply::json({{QStringLiteral("status"), true},
                            {QStringLiteral("code"), 0},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), QStringLiteral("processing")}}}});
}
// A completion-shaped body with one assistant message under choices.
FakeReply thinking()
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), QStringLiteral("先看日主。")}};
    return FakeReply::json({{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}

// The conversation as a version that recorded no kinds stored it.
void storeAsBefore(const QList<ChatMessage> &messages)
{
    // Each message goes through toJson and loses its kind, so the page has to recognise credit
    // notices and the like from the fields that remain.
    QJsonArray list;
    for (const ChatMessage &m : messages) {
        QJsonObject json = m.toJson();
        json.remove(QStringLiteral("kind"));
        list.append(json);
    }
    // Always written under the key of chart()'s conversation, as one compact JSON array string in
    // prefs.
    AppContext::prefs().setString(QStringLiteral("chat_") + BaziChatService::getChatId(chart()),
                                  QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// An error from the chat-completion service that also speaks of insufficient credits;
// refreshWithoutANotice expects it not to count as the app's own credit notice.
const QString kOutsideRefusal = QStringLiteral(
    "正在加载... (Exception: Insufficient account credits or service not authorized, please contact administrator "
    "to recharge or activate the service)");

// A signed-in user with a balance, and the page open on a conversation stored before.
struct Page : AccountsFixture
{
    // Held by pointer so it can be built in the constructor body after sign-in and storing; it is
    // destroyed only after ~Page has run endSessionWork.
    std::unique_ptr<BaziChatPageState> page;

    // The balance decides the path: 0 gets the local notice without any submit, while 1 or more
    // lets the question reach the submit route.
    explicit Page(qint64 balance, const QList<ChatMessage> &stored)
    {
        credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        // runTask waits for setUserData to finish, so the balance is in place before the page is
        // built.
        runTask(user->setUserData({.isLoggedIn = true, .integral = balance}));
        storeAsBefore(stored);
        page = std::make_unique<BaziChatPageState>();
        page->setChart(QVariant::fromValue(chart()));
        page->start();
    }
    // Runs still going (an analysis loading its products) end with the session, before
    // the backend and the store they use are gone.
    ~Page() { endSessionWork(); }
    // The page's own shared list, not a copy; a reference taken from it, like bubble in the tests,
    // reads its current state.
    const QList<ChatMessage> &messages() const { return *page->sharedMessages(); }
    // Reads through the service, so it shows what was saved, which can lag behind the shown list.
    QList<ChatMessage> stored(const QString &chatId = BaziChatService::getChatId(chart())) const
    {
        return BaziChatService::instance().loadChatHistory(chatId);
    }
    // The namesake's conversation stored, then picked in the history dialog.
    void switchToNamesake(const QList<ChatMessage> &conversation)
    {
        // The chart is saved before the history so the page can load both on the switch; the
        // dialog is scripted to return this id before _showChatHistory opens it.
        const QString id = BaziChatService::getChatId(namesake());
        BaziChatService::instance().saveBaziResult(id, namesake());
        BaziChatService::instance().saveChatHistory(id, conversation);
        nav().scriptDialog(QStringLiteral("ChatHistoryDialog"), id);
        page->_showChatHistory();
    }
};

// A question stays pending until the status route is switched to its answer.
void askPending(Page &p, const QString &requestId, const QString &question)
{
    // Submit is scripted for one call, while status defaults to processing, so the question stays
    // pending until a test sets another default for the route.
    p.backend.script("POST", kSubmit, submitted(requestId));
    p.backend.setDefault("POST", kCompletion, thinking());
    p.backend.setDefault("GET", kStatus + requestId, processing());
    // QVERIFY here returns from the helper only, so callers go on even after a failed send.
    QVERIFY(p.page->_sendMessage(question));
}

} // namespace

// Each slot builds its own Page or fixture; cleanup ends whatever session work is left after each
// test.
class ChatSendingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A question still polling must not reach the next test's conversation.
    void cleanup() { endSessionWork(); }

    // With no credits the question is trimmed and kept, a system notice with the sign-in and
    // refresh links follows it, nothing is submitted, and the store matches the screen.
    void noCreditsGetsTheNoticeWithItsLinks()
    {
        Page p(0, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        // The surrounding spaces are dropped: index 1 holds the question without them.
        QVERIFY(p.page->_sendMessage(QStringLiteral("  今年运势如何？ ")));
        // Three messages: the analysis, the question and the notice, which must no longer be
        // pending.
        QVERIFY(waitUntil([&] { return p.messages().size() == 3 && !p.messages().last().isSending; }));
        const ChatMessage &bubble = p.messages().last();
        QCOMPARE(p.messages().at(1).content, QStringLiteral("今年运势如何？"));
        QCOMPARE(bubble.type, MessageType::system);
        QVERIFY(bubble.content.contains(QStringLiteral("](go_sign_in) | [")));
        QVERIFY(bubble.content.endsWith(QStringLiteral("](refresh_integral)")));
        QVERIFY(p.backend.requestsTo(kSubmit).isEmpty());
        QCOMPARE(p.stored(), p.messages());
    }

    // A balance of 1 is enough to submit; the 403 code from the server becomes an error bubble
    // that mentions insufficient credits, and the page stops working.
    void oneCreditIsSubmittedAndTheServerRefusalShows()
    {
        Page p(1, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        p.backend.script("POST", kSubmit, FakeReply::json({{QStringLiteral("code"), 403}}));
        QVERIFY(p.page->_sendMessage(QStringLiteral("事业呢？")));
        QVERIFY(waitUntil([&] { return p.messages().size() == 3 && p.messages().last().isError; }, 10000));
        // Exactly one submit: the refusal is not retried.
        QCOMPARE(p.backend.requestsTo(kSubmit).size(), 1);
        QVERIFY(p.messages().last().content.contains(QStringLiteral("Insufficient credits")));
        QVERIFY(!p.page->_isAiWorking());
    }

    // The working flag, the second field passed to _updateState, set to true makes _sendMessage
    // return false and add nothing.
    void sendIsRefusedWhileWorking()
    {
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        p.page->_updateState({p.messages(), true, p.page->chatId(), -1});
        QVERIFY(!p.page->_sendMessage(QStringLiteral("问")));
        QCOMPARE(p.messages().size(), 1);
    }

    // The failed answer at index 2 is replaced by a pending message whose id starts with retry_,
    // asked with the user message before it, and the list stays three long.
    void retryReplacesTheFailedAnswerInPlace()
    {
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai), msg(QStringLiteral("q"), QStringLiteral("财运？"), MessageType::user),
                   msg(QStringLiteral("e"), QStringLiteral("【请求失败，请稍后再试】"), MessageType::ai, true)});
        p.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_q1")));
        p.backend.setDefault("POST", kCompletion, thinking());
        p.backend.script("GET", kStatus + QStringLiteral("ai_q1"), completed(QStringLiteral("财运平稳。")));
        p.page->_retryMessage(QStringLiteral("e"));
        // In the failed answer's place at once, pending.
        QVERIFY(p.messages().at(2).id.startsWith(QStringLiteral("retry_")));
        QVERIFY(p.messages().at(2).isSending);
        // The page counts as processing as soon as the retry is placed, before any reply.
        QVERIFY(p.page->isProcessing());
        QVERIFY(waitUntil([&] { return p.messages().at(2).content == QStringLiteral("财运平稳。") &&
                                       !p.messages().at(2).isSending; },
                          10000));
        QCOMPARE(p.messages().size(), 3);
        QVERIFY(!p.messages().at(2).isError);
        // The question sent is the user message just before the failed answer, not the failure
        // text.
        QCOMPARE(p.backend.requestsTo(kSubmit).first().json().value(QStringLiteral("question")).toString(),
                 QStringLiteral("财运？"));
        // The store is written after the shown list, so it gets its own wait.
        QVERIFY(waitUntil([&] { return p.stored().value(2).content == QStringLiteral("财运平稳。"); }));
    }

    void retryWithoutAQuestion()
    {
        // An error with no user message before it has nothing to ask again.
        Page p(5, {msg(QStringLiteral("e"), QStringLiteral("【请求失败，请稍后再试】"), MessageType::ai, true)});
        p.page->_retryMessage(QStringLiteral("e"));
        // The only effect is this toast; the list keeps its single message.
        QCOMPARE(p.nav().messageTexts(), QStringList{QStringLiteral("Retry failed, could not find the related message")});
        QCOMPARE(p.messages().size(), 1);
    }

    // A credit notice in any of the three languages: the refresh resumes the stopped
    // work in the notice's place, and nothing already answered is sent (and charged) again.
    void refreshResumesTheStoppedWork_data()
    {
        // Each row gives the stored conversation, the prompt_type the resumed submit must carry,
        // and the index where its answer lands.
        QTest::addColumn<QList<ChatMessage>>("stored");
        QTest::addColumn<QString>("promptType");
        QTest::addColumn<int>("answerAt");
        const ChatMessage analysis = msg(QStringLiteral("a"), kAnalysis, MessageType::ai);
        const ChatMessage asked = msg(QStringLiteral("q"), QStringLiteral("财运？"), MessageType::user);
        const auto notice = [](const QString &text) { return msg(QStringLiteral("n"), text, MessageType::ai, true); };
        // The traditional-script notice, used both after a question and after an analysis.
        const ChatMessage zhHant = notice(QStringLiteral("【您的積分不足，請每日簽到獲取免費積分】"));
        // Resuming a question sends prompt_type "2", and the answer takes the notice's index, 2.
        QTest::newRow("zh_Hant, after a question") << QList<ChatMessage>{analysis, asked, zhHant} << "2" << 2;
        QTest::newRow("zh, after a question")
            << QList<ChatMessage>{analysis, asked, notice(QStringLiteral("【您的积分不足，请每日签到获取免费积分】"))} << "2"
            << 2;
        QTest::newRow("en, after a question")
            << QList<ChatMessage>{analysis, asked,
                                  notice(QStringLiteral("Insufficient credits, please sign in daily to get free credits"))}
            << "2" << 2;
        // The analysis was stopped; the question before it has its answer already.
        QTest::newRow("zh_Hant, of an analysis after an answered question")
            << QList<ChatMessage>{asked, msg(QStringLiteral("r"), kAnalysis, MessageType::ai), zhHant} << "1" << 3;
    }
    void refreshResumesTheStoppedWork()
    {
        QFETCH(QList<ChatMessage>, stored);
        QFETCH(QString, promptType);
        QFETCH(int, answerAt);
        // A balance of 0 keeps the stored notice standing until the refresh reports 10.
        Page p(0, stored);
        // The UI language is the same for every row, so the zh and en notices must be recognised
        // whatever the UI shows.
        p.nav().uiLanguage = UiLanguage::ZhHant;
        p.backend.setDefault("GET", kIntegral, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 10}}));
        p.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_q2")));
        p.backend.setDefault("POST", kCompletion, thinking());
        p.backend.script("GET", kStatus + QStringLiteral("ai_q2"), completed(QStringLiteral("好。")));
        // The refresh must come after the page shows the stored conversation, or there is nothing
        // to resume.
        QVERIFY(waitUntil([&] { return p.messages().size() == stored.size(); }));
        p.page->_refreshUserIntegral();
        // The answer must land at answerAt and no longer be pending.
        QVERIFY(waitUntil([&] { return p.messages().value(answerAt).content == QStringLiteral("好。") &&
                                       !p.messages().value(answerAt).isSending; },
                          10000));
        QCOMPARE(p.user->integral(), 10);
        const QList<RecordedRequest> submits = p.backend.requestsTo(kSubmit);
        // One submit in all: the question that already had its answer is not sent, and charged,
        // again.
        QCOMPARE(submits.size(), 1);
        QCOMPARE(submits.first().json().value(QStringLiteral("prompt_type")).toString(), promptType);
        // In the notice's place, and the notice is gone.
        QCOMPARE(p.messages().size(), answerAt + 1);
        // No credit notice is left anywhere in the list.
        for (const ChatMessage &m : p.messages())
            QVERIFY(m.kind != ChatMessageKind::creditNotice);
    }

    // Refresh on an error that is no credit notice: a question still without its answer
    // is asked again, an answered one never.
    void refreshWithoutANotice_data()
    {
        // Each row gives the stored conversation and whether the refresh must send its question
        // again.
        QTest::addColumn<QList<ChatMessage>>("stored");
        QTest::addColumn<bool>("askedAgain");
        const ChatMessage asked = msg(QStringLiteral("q"), QStringLiteral("财运？"), MessageType::user);
        // The user's question already has its analysis, so the refusal under it asks nothing
        // again.
        QTest::newRow("the chat-completion service's refusal after an answer")
            << QList<ChatMessage>{asked, msg(QStringLiteral("r"), kAnalysis, MessageType::ai),
                                  msg(QStringLiteral("e"), kOutsideRefusal, MessageType::ai, true)}
            << false;
        // The question right before the failure has no answer, so the refresh asks it again.
        QTest::newRow("a failed question")
            << QList<ChatMessage>{msg(QStringLiteral("a"), kAnalysis, MessageType::ai), asked,
                                  msg(QStringLiteral("e"), QStringLiteral("【请求失败，请稍后再试】"), MessageType::ai, true)}
            << true;
    }
    void refreshWithoutANotice()
    {
        QFETCH(QList<ChatMessage>, stored);
        QFETCH(bool, askedAgain);
        // A balance of 0 is raised to 10 by the refresh reply.
        Page p(0, stored);
        p.backend.setDefault("GET", kIntegral, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 10}}));
        p.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_q3")));
        p.backend.setDefault("POST", kCompletion, thinking());
        p.backend.script("GET", kStatus + QStringLiteral("ai_q3"), completed(QStringLiteral("好。")));
        QVERIFY(waitUntil([&] { return p.messages().size() == stored.size(); }));
        p.page->_refreshUserIntegral();
        if (askedAgain) {
            // The asked-again row ends once the submit is seen carrying the stored question.
            QVERIFY(p.backend.waitForRequest("POST", kSubmit, 10000));
            QCOMPARE(p.backend.requestsTo(kSubmit).first().json().value(QStringLiteral("question")).toString(),
                     QStringLiteral("财运？"));
            return;
        }
        // The success toast is the sign the refresh has finished; only after it is it certain that
        // no submit went out.
        QVERIFY(waitUntil([&] { return p.nav().messageTexts().contains(QStringLiteral("Points refreshed successfully")); }));
        QVERIFY(p.backend.requestsTo(kSubmit).isEmpty());
        QCOMPARE(p.messages().size(), stored.size());
    }

    void refreshWithNothingToResume()
    {
        // A conversation holding only an answered analysis: the refresh shows its toast and adds
        // nothing.
        Page p(0, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        p.backend.setDefault("GET", kIntegral, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 10}}));
        p.page->_refreshUserIntegral();
        QVERIFY(waitUntil([&] { return p.nav().messageTexts().contains(QStringLiteral("Points refreshed successfully")); }));
        QCOMPARE(p.messages().size(), 1);
    }

    void toolbarRefreshOfZeroChangesNothing()
    {
        // The toolbar refresh sees a reply of 0 against a balance of 7; it shows the network-error
        // toast and leaves the balance at 7.
        Page p(7, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        p.backend.setDefault("GET", kIntegral, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 0}}));
        p.page->_refreshUserIntegralOnly();
        QVERIFY(waitUntil([&] { return p.nav().messageTexts().contains(QStringLiteral("Network error, please try again later")); }));
        QCOMPARE(p.user->integral(), 7);
    }

    // Two people of one name: after the switch the question goes out with the shown
    // person's chart, the card shows it, and each conversation keeps its own chart.
    void switchingToANamesakeAsksWithTheShownChart()
    {
        // After the switch the page's chart and chat id are the namesake's, a question carries the
        // namesake's chart fields, and both stored charts stay as they were.
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        const QString otherId = BaziChatService::getChatId(namesake());
        // The spy is made before the switch so it records the chartChanged emission.
        QSignalSpy chartChanges(p.page.get(), &BaziChatPageState::chartChanged);
        p.switchToNamesake({msg(QStringLiteral("b"), kAnalysis, MessageType::ai)});
        QVERIFY(waitUntil([&] { return p.page->chatId() == otherId; }));
        QCOMPARE(p.page->chartValue().value<BaziResult>(), namesake());
        QVERIFY(!chartChanges.isEmpty());

        p.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_b1")));
        p.backend.setDefault("POST", kCompletion, thinking());
        p.backend.script("GET", kStatus + QStringLiteral("ai_b1"), completed(QStringLiteral("好。")));
        QVERIFY(p.page->_sendMessage(QStringLiteral("事业？")));
        // Index 2 of the namesake's stored conversation: its analysis, the new question, then the
        // answer.
        QVERIFY(waitUntil([&] { return p.stored(otherId).value(2).content == QStringLiteral("好。"); }, 10000));

        const QJsonObject sent = p.backend.requestsTo(kSubmit).first().json();
        // The submit carries the eight characters as userInfo and the lunar date as lunar_date,
        // both the namesake's.
        QCOMPARE(sent.value(QStringLiteral("userInfo")).toString(), namesake().eightCharacters);
        QCOMPARE(sent.value(QStringLiteral("lunar_date")).toString(), namesake().lunarDate);
        QCOMPARE(BaziChatService::instance().getBaziResult(otherId), std::optional<BaziResult>(namesake()));
        QCOMPARE(BaziChatService::instance().getBaziResult(BaziChatService::getChatId(chart())),
                 std::optional<BaziResult>(chart()));
    }

    // The time limit reports the failure and frees the page; the answer arrives after
    // the user has switched: it completes its own conversation and leaves the shown one.
    void aLateAnswerCompletesItsOwnConversationOnly()
    {
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        // Status stays processing, so only the time limit can end the wait below.
        askPending(p, QStringLiteral("ai_a1"), QStringLiteral("财运？"));
        QVERIFY(waitUntil([&] { return p.messages().size() == 3 && p.messages().last().isError; }, 10000));
        // The failure frees the page before the user switches.
        QVERIFY(!p.page->isProcessing());

        const QList<ChatMessage> other{msg(QStringLiteral("b1"), kAnalysis, MessageType::ai),
                                       msg(QStringLiteral("b2"), QStringLiteral("婚姻？"), MessageType::user),
                                       msg(QStringLiteral("b3"), QStringLiteral("晚婚为宜。"), MessageType::ai)};
        p.switchToNamesake(other);
        const QString otherId = BaziChatService::getChatId(namesake());
        QVERIFY(waitUntil([&] { return p.page->chatId() == otherId; }));
        // The answer becomes available only after the switch, and it still lands in chart()'s
        // stored conversation.
        p.backend.setDefault("GET", kStatus + QStringLiteral("ai_a1"), completed(QStringLiteral("财运平稳。")));

        // In chart()'s store the failure at index 2 is replaced by the answer, with no new message
        // added.
        QVERIFY(waitUntil([&] { return p.stored().value(2).content == QStringLiteral("财运平稳。"); }, 10000));
        QVERIFY(!p.stored().at(2).isError);
        QCOMPARE(p.stored().size(), 3);
        // The shown list and the namesake's store both still hold exactly the three messages they
        // had.
        QCOMPARE(p.messages(), other);
        QCOMPARE(p.stored(otherId), other);
        QCOMPARE(p.page->chatId(), otherId);
        // The list model the view reads also keeps the namesake's third message.
        QTRY_COMPARE(p.page->messages()->get(2).value(QStringLiteral("content")).toString(), QStringLiteral("晚婚为宜。"));
    }

    // The product card sets the working flag false while the analysis still polls; a
    // switch then must not let the analysis write into the other conversation.
    void aLateAnalysisCompletesItsOwnConversationOnly()
    {
        // A bare fixture instead of Page: the signal has to be connected before start, and
        // chart()'s conversation is not stored first, so start submits an analysis.
        AccountsFixture f;
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("sess-1"));
        runTask(f.user->setUserData({.isLoggedIn = true, .integral = 50}));
        const QString route = kStatus + QStringLiteral("ai_r");
        f.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_r")));
        f.backend.setDefault("POST", kCompletion, thinking());
        // Status stays processing until the handler below swaps the default.
        f.backend.setDefault("GET", route, processing());
        // One product, served for request ai_r, so a product recommendation message appears while
        // the analysis still polls.
        f.backend.setDefault("GET", kProducts + QStringLiteral("ai_r"),
                             FakeReply::json({{QStringLiteral("code"), 0},
                                              {QStringLiteral("data"),
                                               QJsonObject{{QStringLiteral("products"),
                                                            QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("桃木剑")},
                                                                                   {QStringLiteral("price"), 88}}}}}}}));
        const QString otherId = BaziChatService::getChatId(namesake());
        const QList<ChatMessage> other{msg(QStringLiteral("b1"), kAnalysis, MessageType::ai),
                                       msg(QStringLiteral("b2"), QStringLiteral("婚姻？"), MessageType::user),
                                       msg(QStringLiteral("b3"), QStringLiteral("晚婚为宜。"), MessageType::ai)};
        // The namesake's conversation and the dialog answer are in place before the page starts,
        // so the handler can switch at once.
        BaziChatService::instance().saveBaziResult(otherId, namesake());
        BaziChatService::instance().saveChatHistory(otherId, other);
        f.nav().scriptDialog(QStringLiteral("ChatHistoryDialog"), otherId);

        // Declared after f, so it is destroyed before the fixture's backend and store.
        BaziChatPageState page;
        page.setChart(QVariant::fromValue(chart()));
        bool switched = false;
        // Runs on each processing change but acts once: when processing is false and the last
        // shown message is the product recommendation.
        connect(&page, &BaziChatPageState::isProcessingChanged, this, [&] {
            const QList<ChatMessage> &shown = *page.sharedMessages();
            if (switched || page.isProcessing() || shown.isEmpty() || !shown.last().isProductRecommendation)
                return;
            switched = true;
            // The switch comes first and the status completes only afterwards, so the analysis
            // finishes while another conversation is shown.
            page._showChatHistory();
            f.backend.setDefault("GET", route, completed(QStringLiteral("完整分析。")));
        });
        page.start();
        const QString chatId = BaziChatService::getChatId(chart());
        const auto analysed = [&] {
            for (const ChatMessage &m : BaziChatService::instance().loadChatHistory(chatId))
                if (m.content == QStringLiteral("完整分析。") && !m.isSending)
                    return true;
            return false;
        };
        // The wait is for the analysis text, no longer pending, in chart()'s own stored
        // conversation.
        QVERIFY(waitUntil(analysed, 15000));
        QVERIFY(switched);
        // The page stays on the namesake, whose shown and stored messages are unchanged.
        QCOMPARE(page.chatId(), otherId);
        QCOMPARE(*page.sharedMessages(), other);
        QCOMPARE(BaziChatService::instance().loadChatHistory(otherId), other);
    }

    // After the time limit only an answer may replace the failure: the progress ticks
    // that follow leave it, and the page stays open.
    void aTimedOutQuestionStaysAnError()
    {
        // The question is never answered: after the error, further polling must not change the
        // bubble or make the page busy.
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        askPending(p, QStringLiteral("ai_t1"), QStringLiteral("财运？"));
        QVERIFY(waitUntil([&] { return p.messages().size() == 3 && p.messages().last().isError; }, 10000));
        // Some 100 s of polling more: three progress ticks of 30 s.
        const qsizetype polled = p.backend.requestsTo(kStatus).size();
        // Waits for at least 30 more status requests after the failure was first shown.
        QVERIFY(waitUntil([&] { return p.backend.requestsTo(kStatus).size() >= polled + 30; }, 10000));
        const ChatMessage &bubble = p.messages().last();
        // Still the exact failure text, not a progress message from the later polls.
        QCOMPARE(bubble.content, kFailedEn);
        QVERIFY(bubble.isError);
        QVERIFY(!bubble.isSending);
        QVERIFY(!p.page->_isAiWorking());
    }

    // An answer after the long-wait mark but before the limit clears the notice and
    // shows the received text on its way: at no moment is the bubble a failure.
    void aLateAnswerBeforeTheLimitIsNeverAFailure()
    {
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai)});
        // Latches true if the error state is ever set at any change, so even a brief failure
        // shows.
        bool everFailed = false;
        connect(p.page.get(), &BaziChatPageState::hasErrorMessageChanged, this,
                [&] { everFailed = everFailed || p.page->_hasErrorMessage(); });
        // A request's own time must stay small next to the poll interval even on a busy
        // machine, or the scaled limit would pass before the answer is due.
        Timing::setScale(0.05);
        // Some 100 s of polling at 3.5 s: past the long-wait mark, short of the limit.
        p.backend.script("POST", kSubmit, submitted(QStringLiteral("ai_l1")));
        // Submit is scripted once; each status call takes the next of 28 processing replies in
        // turn.
        p.backend.setDefault("POST", kCompletion, thinking());
        // At 3.5 s a poll, 28 processing polls make 98 s, so the 29th poll is the first to return
        // the answer.
        for (int i = 0; i < 28; ++i)
            p.backend.script("GET", kStatus + QStringLiteral("ai_l1"), processing());
        // The default answers once the 28 scripted replies are used up.
        p.backend.setDefault("GET", kStatus + QStringLiteral("ai_l1"), completed(QStringLiteral("财运平稳。")));
        QVERIFY(p.page->_sendMessage(QStringLiteral("财运？")));
        QVERIFY(waitUntil([&] { return p.stored().value(2).content == QStringLiteral("财运平稳。"); }, 30000));
        // Exactly 29 polls: polling stops at the first completed reply.
        QCOMPARE(p.backend.requestsTo(kStatus).size(), 29);
        // No change of the error state was ever seen as true.
        QVERIFY(!everFailed);
        QVERIFY(!p.stored().at(2).isError);
    }

    // The page's two actions come only from the credit notice the app wrote itself: the
    // same link in an answer, the user's words or an error text opens nothing.
    void linksDoOnlyTheNoticesTwoActions_data()
    {
        // Each row gives the message placed second in the conversation, the tapped link, the
        // dialogs expected to open, and whether the tap refreshes credits.
        QTest::addColumn<ChatMessage>("source");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<bool>("refresh");
        // The app's own notice: a system message with both links after the credit text.
        const ChatMessage notice(QStringLiteral("【您的积分不足，请每日签到获取免费积分】\n\n[去签到](go_sign_in) | [刷新](refresh_integral)"),
                                 MessageType::system, {.id = QStringLiteral("ai_2")});
        // The same two links, put below into an AI answer, into user words and into an error
        // message, each under the id the tap names.
        const QString links = QStringLiteral("[去签到](go_sign_in) | [刷新](refresh_integral)");
        const ChatMessage answer(QStringLiteral("命局平稳。") + links, MessageType::ai, {.id = QStringLiteral("ai_2")});
        const ChatMessage words(links, MessageType::user, {.id = QStringLiteral("ai_2")});
        const ChatMessage error(QStringLiteral("积分不足 ") + links, MessageType::ai, {.id = QStringLiteral("ai_2"), .isError = true});
        const QStringList checkIn{QStringLiteral("CheckInDialog")};
        // Only the notice's sign-in link opens a dialog, the check-in one.
        QTest::newRow("sign in, app's notice") << notice << QStringLiteral("go_sign_in") << checkIn << false;
        // The notice's refresh link opens nothing and sends one credit request.
        QTest::newRow("refresh, app's notice") << notice << QStringLiteral("refresh_integral") << QStringList{} << true;
        // A web address and a local file link open no page and no dialog, even inside the notice.
        QTest::newRow("web address") << notice << QStringLiteral("https://shop.example.com/5") << QStringList{} << false;
        QTest::newRow("local file") << notice << QStringLiteral("file:///etc/passwd") << QStringList{} << false;
        // Actions match only in their exact lower-case form.
        QTest::newRow("action in other case") << notice << QStringLiteral("GO_SIGN_IN") << QStringList{} << false;
        QTest::newRow("sign in, answer") << answer << QStringLiteral("go_sign_in") << QStringList{} << false;
        QTest::newRow("refresh, answer") << answer << QStringLiteral("refresh_integral") << QStringList{} << false;
        QTest::newRow("sign in, user's words") << words << QStringLiteral("go_sign_in") << QStringList{} << false;
        QTest::newRow("sign in, error text") << error << QStringLiteral("go_sign_in") << QStringList{} << false;
    }
    void linksDoOnlyTheNoticesTwoActions()
    {
        QFETCH(ChatMessage, source);
        QFETCH(QString, link);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, refresh);
        // The source follows the analysis, so it sits at index 1.
        Page p(5, {msg(QStringLiteral("a"), kAnalysis, MessageType::ai), source});
        p.backend.setDefault("GET", kIntegral, AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 10}}));
        int opened = 0;
        // Counts every external open attempted during the taps; the opener is reset right after
        // them.
        ExternalLinks::setOpenerForTests([&](const QUrl &) {
            ++opened;
            return true;
        });
        QCOMPARE(p.messages().value(1).id, source.id);
        // The tap names the source's id, the same id every row's message carries.
        p.page->_handleLinkTap(source.id, link);
        // A link of the notice tapped under a message that is no longer there: nothing.
        p.page->_handleLinkTap(QStringLiteral("gone"), link);
        ExternalLinks::setOpenerForTests({});
        // Only the rows that expect the check-in dialog see one.
        QCOMPARE(p.nav().dialogNames(), dialogs);
        QCOMPARE(opened, 0);
        // No tap navigates to any route.
        QVERIFY(p.nav().routes.isEmpty());
        // The toolbar's refresh sends one request after whatever the taps sent.
        p.page->_refreshUserIntegralOnly();
        // A refresh tap sends one credit request and the toolbar one more: 2; otherwise only the
        // toolbar's: 1.
        const qsizetype expected = refresh ? 2 : 1;
        QVERIFY(waitUntil([&] { return p.backend.requestsTo(kIntegral).size() >= expected; }));
        // Compared exactly after the wait, so a tap that sent a request it should not have fails
        // here.
        QCOMPARE(p.backend.requestsTo(kIntegral).size(), expected);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ChatSendingTest)
#include "test_chat_sending.moc"
