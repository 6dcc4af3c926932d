/*
 * Turns each typed or retried question into a question message plus an AI answer bubble in the
 * shared message list. It checks the local credit balance, then either declines an irrelevant
 * question locally or hands a relevant one to a QuestionRun. A QuestionRun carries its own copies
 * of the chart, chat id, callbacks and shared list. It finds the bubble by id, or else by its
 * starting index, and refreshes and saves even after the page and handler are gone. Final outcomes
 * set the bubble's content, clear its sending flag and save the conversation, while progress
 * reports change only the text.
 */
#include "pages/chat/chat_message_handler.h"

#include "l10n/tr3.h"
#include "l10n/ui_language_source.h"
#include "main/navigator.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "services/chat/bazi_chat_service.h"
#include "services/chat/divination_handler.h"
#include "services/chat/message_relevance_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_formatter.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

namespace {

// Text shown in the bubble while a relevant question is being answered.
const QString kThinking = QStringLiteral("大师正在思考...");

// One question's flow: lives until its answer (or failure) is in the bubble and saved,
// whether or not the page is still there. Its calls and waits belong to it.
class QuestionRun : public QObject
{
public:
    // index is the bubble's position when the question began; it is used only when the id is no
    // longer found.
    QuestionRun(BaziResult chart, QString chatId, SharedMessages messages, ChatUpdateCallback onUpdate,
                std::function<void()> scroll, QString question, QString bubbleId, int index)
        : m_chart(std::move(chart)), m_chatId(std::move(chatId)), m_messages(std::move(messages)),
          m_onUpdate(std::move(onUpdate)), m_scroll(std::move(scroll)), m_question(std::move(question)),
          m_bubbleId(std::move(bubbleId)), m_index(index)
    {
    }

    QCoro::Task<> run()
    {
        // A missing token is passed as an empty string. Replies arrive through three callbacks:
        // errors with their kind, the final answer, and progress with the waiting kind.
        const std::optional<QString> token = co_await ApiTokenManager::getToken();
        co_await DivinationHandler::instance().handleUserMessage(
            m_question, ChatMessageHandler::languageCode(), token.value_or(QString()), m_chart,
            [this](const QString &text, ChatMessageKind kind) { report(text, false, true, kind); },
            [this](const QString &text) { report(text, false, false, ChatMessageKind::normal); },
            [this](const QString &text) { report(text, true, false, ChatMessageKind::questionPending); }, this);
    }

private:
    // Looks the bubble up by id on every report, because the list may change between reports.
    void report(const QString &text, bool sending, bool error, ChatMessageKind kind)
    {
        QList<ChatMessage> &list = *m_messages;
        int index = -1;
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).id == m_bubbleId) {
                index = i;
                break;
            }
        // The place it had when the question started, unless another message is there now.
        if (index < 0 && m_index >= 0 && m_index < list.size() && !error)
            index = m_index;
        if (index < 0) {
            if (error)
                AppLogger::error(QStringLiteral("无法找到要更新的消息"));
            return;
        }
        // A progress report changes the text alone: after the time limit the failure stays.
        // The empty report before a late answer clears the waiting notice: it is no failure.
        ChatMessage::Changes changes{.content = text, .isSending = sending};
        if (!sending) {
            changes.isError = error && !text.isEmpty();
            changes.kind = kind;
        }
        list[index] = list.at(index).copyWith(changes);
        if (m_onUpdate)
            m_onUpdate(ChatUpdate{list, sending, m_chatId, index, m_messages.get()});
        if (m_scroll)
            m_scroll();
        if (!sending) {
            // Only final reports save. A save failure is logged and not raised.
            try {
                BaziChatService::instance().saveBaziAndChatHistory(m_chatId, m_chart, list);
            } catch (const std::exception &e) {
                AppLogger::error(QStringLiteral("保存聊天历史失败"), errorText(e));
            }
        }
    }

    BaziResult m_chart;
    QString m_chatId;
    SharedMessages m_messages;
    ChatUpdateCallback m_onUpdate;
    std::function<void()> m_scroll;
    QString m_question;
    QString m_bubbleId;
    int m_index;
};

} // namespace

// Each QuestionRun receives copies of the chart, chat id and callbacks plus the shared list.
// setChatId changes the id that later runs use.
ChatMessageHandler::ChatMessageHandler(BaziResult chart, QString chatId, SharedMessages messages,
                                       std::function<void()> scroll, ChatUpdateCallback onUpdate, QObject *parent)
    : QObject(parent), m_chart(std::move(chart)), m_chatId(std::move(chatId)), m_messages(std::move(messages)),
      m_scroll(std::move(scroll)), m_onUpdate(std::move(onUpdate))
{
}

QString ChatMessageHandler::languageCode()
{
    return currentUiLanguage() == UiLanguage::En ? QStringLiteral("en") : QStringLiteral("zh");
}

QString ChatMessageHandler::errorMessage(const std::exception &error, const QString &fallback)
{
    const Navigator *nav = AppContext::current().navigator;
    return nav && nav->hasContext() ? ErrorFormatter::formatError(error, true) : fallback;
}

QString ChatMessageHandler::_createInsufficientCreditsMessage()
{
    const QString signIn = tr3(u"去签到", u"去簽到", u"Sign In");
    const QString refresh = tr3(u"刷新", u"刷新", u"Refresh");
    const QString head = languageCode() == QLatin1String("zh")
                             ? QStringLiteral("【您的积分不足，请每日签到获取免费积分】")
                             : QStringLiteral("【Your credits are insufficient, please sign in daily to get free credits】");
    // The links target the literal actions go_sign_in and refresh_integral. In English this gives
    // "…\n\n[Sign In](go_sign_in) | [Refresh](refresh_integral)".
    return head + QStringLiteral("\n\n[") + signIn + QStringLiteral("](go_sign_in) | [") + refresh +
           QStringLiteral("](refresh_integral)");
}

void ChatMessageHandler::update(bool working)
{
    if (m_onUpdate)
        m_onUpdate(ChatUpdate{*m_messages, working, m_chatId, -1, m_messages.get()});
}

void ChatMessageHandler::scroll()
{
    if (m_scroll)
        m_scroll();
}

void ChatMessageHandler::_saveChatHistory()
{
    try {
        BaziChatService::instance().saveBaziAndChatHistory(m_chatId, m_chart, *m_messages);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存聊天历史失败"), errorText(e));
        // The exception is rethrown so that sendMessage, askOrDecline and failBubble callers see
        // save failures.
        throw;
    }
}

int ChatMessageHandler::_findMessageIndexById(const QString &id) const
{
    for (int i = 0; i < m_messages->size(); ++i)
        if (m_messages->at(i).id == id)
            return i;
    return -1;
}

bool ChatMessageHandler::changeBubble(const QString &id, int index, const ChatMessage::Changes &changes)
{
    int at = _findMessageIndexById(id);
    // Unlike QuestionRun::report, the index fallback here applies to every change, whether it is
    // an error or not.
    if (at < 0 && index >= 0 && index < m_messages->size())
        at = index;
    if (at < 0)
        return false;
    (*m_messages)[at] = m_messages->at(at).copyWith(changes);
    return true;
}

void ChatMessageHandler::ask(const QString &question, const QString &bubbleId, int index)
{
    // The run holds its own copies rather than this, so it keeps working after the handler is
    // deleted. spawnDetached gets the run, its task and the text logged for an uncaught exception.
    auto *run = new QuestionRun(m_chart, m_chatId, m_messages, m_onUpdate, m_scroll, question, bubbleId, index);
    spawnDetached(run, run->run(), QStringLiteral("处理占卜请求时发生未捕获的异常"));
}

QCoro::Task<> ChatMessageHandler::failBubble(QString bubbleId, int index, QString text, ChatMessageKind kind)
{
    // The body completes without suspending; a save failure escapes to the awaiting caller.
    changeBubble(bubbleId, index, {.content = text, .isSending = false, .isError = true, .kind = kind});
    update(false);
    _saveChatHistory();
    co_return;
}

QCoro::Task<> ChatMessageHandler::sendMessage(QString text)
{
    // Whitespace-only text adds nothing to the list.
    if (text.trimmed().isEmpty())
        co_return;
    m_messages->append(ChatMessage(text, MessageType::user, {.id = ChatMessage::stampedId(QStringLiteral("user_"))}));
    const QString bubbleId = ChatMessage::stampedId(QStringLiteral("ai_"));
    m_messages->append(
        ChatMessage(QString(), MessageType::ai, {.id = bubbleId, .isSending = true, .kind = ChatMessageKind::questionPending}));
    // The bubble is appended last, so its index is size − 1. With 4 messages before, the question
    // lands at 4 and the bubble at 5.
    const int index = int(m_messages->size()) - 1;
    update(true);
    scroll();
    std::exception_ptr failure;
    try {
        const UserProvider *user = UserProvider::instance();
        // A missing user provider counts as no credits. Below 1 credit, the bubble becomes a
        // system credit notice and no question is sent.
        if (!user || user->integral() < 1) {
            changeBubble(bubbleId, index,
                         {.content = _createInsufficientCreditsMessage(),
                          .type = MessageType::system,
                          .isSending = false,
                          .kind = ChatMessageKind::creditNotice});
            update(false);
            scroll();
            _saveChatHistory();
            co_return;
        }
        // An exception from here, including a save failure in the decline path, turns the bubble
        // into an error whose kind follows the exception.
        askOrDecline(text, bubbleId, index);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("发送消息失败"), errorText(e));
        failure = std::current_exception();
        changeBubble(bubbleId, index,
                     {.content = errorMessage(e, QStringLiteral("发送消息失败，请稍后重试")), .isSending = false,
                      .isError = true, .kind = MessageKinds::ofFailure(errorKind(e))});
    }
    // The update and save happen after the handler; a failure of this save propagates out of
    // sendMessage.
    if (failure) {
        update(false);
        _saveChatHistory();
    }
}

void ChatMessageHandler::askOrDecline(const QString &question, const QString &bubbleId, int index)
{
    // A relevant question shows the thinking text and stays sending. No save happens here, because
    // the run saves on its final report.
    if (MessageRelevanceService::instance().isMessageRelevant(question)) {
        changeBubble(bubbleId, index, {.content = kThinking, .isSending = true, .kind = ChatMessageKind::questionPending});
        update(true);
        ask(question, bubbleId, index);
        return;
    }
    // Without a LocaleProvider, a default AppLocale chooses the refusal text.
    const AppLocale locale = LocaleProvider::instance() ? LocaleProvider::instance()->locale() : AppLocale();
    changeBubble(bubbleId, index,
                 {.content = MessageRelevanceService::instance().getNotRelevantResponse(locale),
                  .type = MessageType::system,
                  .isSending = false,
                  .kind = ChatMessageKind::normal});
    update(false);
    scroll();
    _saveChatHistory();
}

QCoro::Task<> ChatMessageHandler::retryMessage(ChatMessage question, ChatMessage target)
{
    QString bubbleId;
    int index = -1;
    // A target that is still sending keeps its bubble and id. If it is no longer in the list, a
    // copy of it is appended.
    if (target.isSending) {
        bubbleId = target.id;
        index = _findMessageIndexById(target.id);
        if (index < 0) {
            AppLogger::error(QStringLiteral("无法找到正在发送的消息，这是一个意外情况"));
            m_messages->append(target);
            index = int(m_messages->size()) - 1;
        }
    } else {
        // A finished target is replaced in place by a fresh thinking bubble with a retry_ id, or
        // the bubble is appended when the target's id is not found.
        bubbleId = ChatMessage::stampedId(QStringLiteral("retry_"));
        const ChatMessage bubble(kThinking, MessageType::ai,
                                 {.id = bubbleId, .isSending = true, .kind = ChatMessageKind::questionPending});
        index = _findMessageIndexById(target.id);
        if (index >= 0) {
            (*m_messages)[index] = bubble;
        } else {
            AppLogger::error(QStringLiteral("无法找到失败的消息(ID: ") + target.id + QStringLiteral(")，尝试添加新消息"));
            m_messages->append(bubble);
            index = int(m_messages->size()) - 1;
        }
        update(true);
        scroll();
    }
    bool failed = false;
    QString failureText;
    ChatMessageKind failureKind = ChatMessageKind::otherError;
    try {
        // Saving first puts the new bubble in the store before the question is asked.
        _saveChatHistory();
        askOrDecline(question.content, bubbleId, index);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("重试消息失败"), errorText(e));
        failed = true;
        failureText = errorMessage(e, QStringLiteral("重试消息失败，请稍后再试"));
        failureKind = MessageKinds::ofFailure(errorKind(e));
    }
    // failBubble is awaited outside the catch block because C++ does not allow co_await inside a
    // handler.
    if (failed)
        co_await failBubble(bubbleId, index, failureText, failureKind);
}
