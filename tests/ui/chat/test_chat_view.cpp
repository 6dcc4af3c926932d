// The chat page as the user sees it: every kind of message in a stored conversation,
// the input area's states, in light and dark and the three languages.
#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_chat_service.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every call returns the same fields, so getChatId(chart()) names the same stored conversation in
// openChat and in the history case's check after deletion.
BaziResult chart()
{
    BaziResult r;
    r.name = u"王芳"_s;
    r.gender = u"女"_s;
    r.lunarDate = u"壬申年三月十五"_s;
    r.solarDate = u"1992-04-16"_s;
    r.eightCharacters = u"壬申 甲辰 丙寅 壬辰"_s;
    r.zodiac = u"猴"_s;
    r.wuxing = u"木:2,火:1,土:1,金:1,水:3"_s;
    r.language = u"zh"_s;
    return r;
}

// The options are taken by value, so the caller's flags are kept while the id and time are set
// here; the id is what the message:<id> object names (message:p0, message:e1) refer to, and the
// fixed time keeps the rendered timestamps independent of when the test runs.
ChatMessage message(const QString &id, const QString &text, MessageType type, ChatMessage::Options options = {})
{
    options.id = id;
    options.timestamp = QDateTime(QDate(2025, 6, 1), QTime(9, 30));
    return ChatMessage(text, type, options);
}

// Every kind, in the order a conversation meets them.
QList<ChatMessage> everyKind()
{
    // Headings, bold and italic text, a list, a quote and inline code are mixed with a line of
    // English, so one bubble carries each of these forms into the shots.
    const QString analysis =
        u"## 命局总论\n\n日主**丙火**生于辰月，得*寅木*相生，身旺有力。\n\n"
        "### 五行\n\n- 木：2\n- 水：3\n\n> 水旺宜金生之。\n\n行运 `壬申` 之后渐佳，"
        "The chart favours Metal and Water; career luck rises after 35."_s;
    // The order matters: p0 has an empty product list, p1 recommends two products for ai_1, a2 is
    // still sending, and a4, a plain failure, is the last assistant message. Index 4 is a2, so
    // scrollTo(4) brings the errors below it into view.
    return {
        message(u"a1"_s, analysis, MessageType::ai, {.requestId = u"ai_1"_s}),
        message(u"p0"_s, uR"({"requestId":"ai_0","products":[]})"_s, MessageType::ai,
                {.isProductRecommendation = true, .requestId = u"ai_0"_s}),
        message(u"p1"_s,
                uR"({"requestId":"ai_1","products":[{"name":"桃木剑挂件","price":88,"image":"","url":""},)"
                uR"({"name":"五帝钱","price":30.5,"image":"","url":"https://shop.example.com/5"}]})"_s,
                MessageType::ai, {.isProductRecommendation = true, .requestId = u"ai_1"_s, .language = u"zh"_s}),
        message(u"u1"_s, u"我今年的财运如何？"_s, MessageType::user),
        message(u"a2"_s, u"【AI 正在思考...】\n\n先看流年与日主的关系"_s, MessageType::ai, {.isSending = true}),
        message(u"u2"_s, u"事业呢？"_s, MessageType::user, {.isError = true}),
        message(u"a3"_s, u"【您的积分不足，请每日签到获取免费积分】"_s, MessageType::ai, {.isError = true}),
        message(u"a4"_s, u"【请求失败，请稍后再试】"_s, MessageType::ai, {.isError = true}),
    };
}

} // namespace

// One harness serves every case: it is built in initTestCase and destroyed in cleanupTestCase, so
// stored histories and the look carry from one case to the next unless a case restores them.
class ChatViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewHarness> h;

    // Saves the messages before the route is pushed, so they are already stored when the page
    // opens, then waits up to 5 s for the back button and lets the page settle.
    void openChat(const QList<ChatMessage> &messages)
    {
        const BaziResult c = chart();
        // The key comes from the same chart that is passed to the route below.
        BaziChatService::instance().saveChatHistory(BaziChatService::getChatId(c), messages);
        // Pushed over the home page, as the form opens it.
        QVERIFY(h->openOverHome(u"/bazi-chat"_s, QVariant::fromValue(c)));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"chatBack"_s); }, 5000));
        ViewHarness::settle(300);
    }
    // Calls the list's positionViewAtIndex so the message at index starts at the top, then settles
    // so the items there are laid out before they are searched.
    void scrollTo(int index)
    {
        QQuickItem *list = h->findItem(u"messageList"_s);
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1 /* Beginning */));
        ViewHarness::settle(200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Timed waits in the app run at a hundredth of their length for every case here;
        // cleanupTestCase sets the scale back to 1.0.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        QVERIFY(h->start());
        // The splash screen has moved on before any screen is pushed.
        QVERIFY(h->waitPastSplash());
        // Signed in from here on: the page asks nothing before it shows a conversation.
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
    }
    void cleanupTestCase()
    {
        // The harness goes first, so nothing still running sees the scale restored.
        h.reset();
        Timing::setScale(1.0);
    }

    // Each everyLook pass takes a shot in every theme and language. Each text entry gives an
    // object name, its text in simplified Chinese, traditional Chinese and English, and optionally
    // a property to read in place of the text.
    void everyMessageKind()
    {
        openChat(everyKind());
        // Warnings raised while opening are left out, so only those raised from here on fail the
        // case.
        const QStringList before = h->warnings;
        // A failed pass returns false, and the case stops there.
        if (!h->everyLook({
                .shot = u"chat-kinds-top"_s,
                .texts = {{u"chatTitle"_s, u"八字解析: 王芳"_s, u"八字解析: 王芳"_s, u"BaZi Analysis: 王芳"_s},
                          {u"chatHistory"_s, u"聊天历史"_s, u"聊天歷史"_s, u"Chat History"_s, "tip"}},
                .enter = [&](const Look &) { scrollTo(0); },
            }))
            return;
        if (!h->everyLook({
                .shot = u"chat-kinds-bottom"_s,
                .texts = {{u"retry"_s, u"\u21BB  重试"_s, u"\u21BB  重試"_s, u"\u21BB  Retry"_s},
                          {u"checkIn"_s, u"去签到"_s, u"去簽到"_s, u"Sign In"_s}},
                .enter = [&](const Look &) { scrollTo(4); },
            }))
            return;
        // The last assistant message is an error: input open, red hint and error mark.
        QQuickItem *field = h->findItem(u"messageField"_s);
        // The field stays enabled because the conversation ends in an error and nothing is
        // sending.
        QVERIFY(field && field->isEnabled());
        QQuickItem *errorMark = h->findItem(u"errorMark"_s);
        QVERIFY(errorMark && errorMark->isVisible());
        QQuickItem *sendButton = h->findItem(u"sendButton"_s);
        // The send button is either absent or hidden while the error mark shows.
        QVERIFY(!sendButton || !sendButton->isVisible());
        // The empty recommendation takes no space.
        scrollTo(0);
        QQuickItem *empty = h->findItem(u"message:p0"_s);
        // p0's products array is empty, so its item is either not created or zero high.
        QVERIFY(!empty || empty->height() == 0.0);
        QCOMPARE(h->warnings, before);
    }

    // A failure quoting a server's markup shows it as typed: one line, tags and all.
    void errorTextIsPlain()
    {
        // The tags would be lost, or the <br> would break the line, if the label rendered rich
        // text.
        const QString failure = u"服务器回复：<br><b>502 Bad Gateway</b>"_s;
        openChat({message(u"a1"_s, QString(150, QChar(u'析')), MessageType::ai),
                  message(u"u1"_s, u"财运？"_s, MessageType::user),
                  message(u"e1"_s, failure, MessageType::ai, {.isError = true})});
        QQuickItem *bubble = h->findItem(u"message:e1"_s);
        QVERIFY(bubble);
        // A std::function lets the lambda call itself; the search is depth first over visual
        // children and returns the first item named errorText.
        const std::function<QQuickItem *(QQuickItem *)> errorText = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == u"errorText"_s)
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = errorText(child))
                    return found;
            return nullptr;
        };
        QQuickItem *label = errorText(bubble);
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->property("text").toString(), failure);
        // A line count of 1 shows the <br> was not taken as a line break.
        QCOMPARE(label->property("lineCount").toInt(), 1);
    }

    // A link of the app's own credit notice opens the check-in; the same link written
    // into an answer opens nothing.
    void onlyTheCreditNoticesLinkOpensTheCheckIn()
    {
        // Both targets sit in the answer and in the notice; only the message kind tells them
        // apart.
        const QString links = u"[去签到](go_sign_in) | [刷新](refresh_integral)"_s;
        openChat({message(u"a1"_s, QString(150, QChar(u'析')) + u"\n\n"_s + links, MessageType::ai),
                  message(u"n1"_s, u"【您的积分不足，请每日签到获取免费积分】\n\n"_s + links, MessageType::system,
                          {.kind = ChatMessageKind::creditNotice})});
        const QStringList before = h->warnings;
        QQuickItem *answer = h->findItem(u"message:a1"_s);
        QQuickItem *notice = h->findItem(u"message:n1"_s);
        QVERIFY(answer && notice);
        // invokeMethod on a signal emits it, as a click on the link would; it returns false if the
        // item has no such signal.
        QVERIFY(QMetaObject::invokeMethod(answer, "linkActivated", Q_ARG(QString, u"go_sign_in"_s)));
        ViewHarness::settle(300);
        // After 300 ms there is still no check-in dialog for the answer's link.
        QVERIFY(!h->findItem(u"checkInTitle"_s));
        QVERIFY(QMetaObject::invokeMethod(notice, "linkActivated", Q_ARG(QString, u"go_sign_in"_s)));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"checkInTitle"_s); }, 5000));
        QCOMPARE(h->warnings, before);
        // Closing the dialog matters because the next case runs on the same window.
        QVERIFY(h->click(u"checkInClose"_s));
        QVERIFY(QTest::qWaitFor([&] { return !h->findItem(u"checkInTitle"_s); }, 5000));
    }

    void inputStates()
    {
        // A finished analysis and nothing pending: the field takes a message.
        openChat({message(u"a1"_s, QString(150, QChar(u'析')), MessageType::ai)});
        QQuickItem *field = h->findItem(u"messageField"_s);
        QVERIFY(field);
        // QTRY waits in case the field is enabled only after the history has loaded.
        QTRY_VERIFY(field->isEnabled());
        QQuickItem *send = h->findItem(u"sendButton"_s);
        QVERIFY(send && send->isVisible());
        QVERIFY(!send->isEnabled()); // nothing typed
        // The text is set directly rather than typed, so only the trimming rule is tested.
        field->setProperty("text", u"   "_s);
        QVERIFY(!send->isEnabled()); // spaces only
        field->setProperty("text", u"今年运势"_s);
        QVERIFY(send->isEnabled());
        if (!h->everyLook({
                .shot = u"chat-input-ready"_s,
                .texts = {{u"chatClear"_s, u"清空聊天"_s, u"清空聊天"_s, u"Clear Chat"_s, "tip"},
                          {u"messageField"_s, u"输入消息..."_s, u"輸入消息..."_s, u"Type a message..."_s, "placeholderText"}},
            }))
            return;
        // The field is left empty after the shots.
        field->setProperty("text", QString());
    }

    void historyDialogDeletesTheOpenConversation()
    {
        // A second conversation under its own key, which must survive the deletion of the open
        // one.
        const QString other = u"bazi_李明_男_甲子年"_s;
        // Its 2024 time is older than the open chat's 2025 message, so the open chat is listed
        // first and the first deleteEntry click hits it.
        BaziChatService::instance().saveChatHistory(
            other, {ChatMessage(QString(120, QChar(u'好')), MessageType::ai,
                                {.id = u"o1"_s, .timestamp = QDateTime(QDate(2024, 1, 1), QTime(8, 0))})});
        openChat({message(u"a1"_s, QString(150, QChar(u'析')), MessageType::ai)});
        h->setLook({false, UiLanguage::Zh});
        QVERIFY(h->click(u"chatHistory"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"chatHistoryList"_s); }, 5000));
        ViewHarness::settle(300);
        h->grab(u"chat-history-dialog-light-zh"_s);
        // Its own entry first (newest) and highlighted; the bin asks before deleting.
        QVERIFY(h->click(u"deleteEntry"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"confirmOk"_s); }, 5000));
        ViewHarness::settle(300);
        h->grab(u"chat-history-confirm-light-zh"_s);
        QVERIFY(h->click(u"confirmOk"_s));
        // The open conversation deleted: the dialog closes and the page is empty.
        QVERIFY(QTest::qWaitFor([&] { return !h->findItem(u"chatHistoryList"_s); }, 5000));
        // QTRY allows the stored deletion to land after the dialog has closed.
        QTRY_VERIFY(BaziChatService::instance().loadChatHistory(BaziChatService::getChatId(chart())).isEmpty());
        // The other conversation keeps its one message.
        QCOMPARE(BaziChatService::instance().loadChatHistory(other).size(), 1);
        QQuickItem *page = h->findItem(u"baziChatPage"_s);
        auto *state = page->findChild<BaziChatPageState *>();
        QTRY_COMPARE(state->messages()->count(), 0);
        h->setLook({false, UiLanguage::En});
    }

    void backLeavesAFinishedConversation()
    {
        openChat({message(u"a1"_s, QString(150, QChar(u'析')), MessageType::ai)});
        QQuickItem *page = h->findItem(u"baziChatPage"_s);
        QVERIFY(page);
        auto *state = page->findChild<BaziChatPageState *>();
        QVERIFY(state);
        // Back is clicked only once the state reports no AI work, the finished case this test
        // names.
        QTRY_VERIFY(!state->_isAiWorking());
        QVERIFY(h->click(u"chatBack"_s));
        // The route falls back to /home because openChat pushed the chat page over the home page.
        QTRY_COMPARE(h->navigator->currentRoute(), u"/home"_s);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ChatViewTest)
#include "test_chat_view.moc"
