// The chat page's questions, retries and credit checks.
#include "l10n/tr3.h"
#include "pages/chat/bazi_chat_page_state.h"
#include "providers/user_provider.h"
#include "services/api/api_service.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "pages/chat/chat_history_handler.h"
#include "pages/chat/chat_message_handler.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QJsonObject>
#include <algorithm>

namespace {

QString pendingText() { return tr3(u"正在解析...", u"正在解析...", u"Analyzing..."); }
QString networkErrorText()
{
    return tr3(u"网络错误，请稍后重试", u"網絡錯誤，請稍後重試", u"Network error, please try again later");
}
// The retry failure notice is shown both when no question can be found for a retry and when a
// retry fails for any reason other than a credit refusal.
QString noQuestionText()
{
    return tr3(u"重试失败，无法找到相关消息", u"重試失敗，無法找到相關消息",
               u"Retry failed, could not find the related message");
}
// A balance at or above this counts as enough to resume. For example, 9 keeps a credit notice in
// place and shows the still-insufficient warning after a refresh, while 10 clears or resumes the
// stopped work.
constexpr qint64 kResumeBalance = 10;

// The question still waits for its answer: after it come only failures and credit
// notices, or nothing. Asking it again then costs nothing that was already paid for.
bool awaitsAnswer(const QList<ChatMessage> &messages, int question)
{
    // The scan runs from the message after the question up to the next user message or the end of
    // the list. For example, [Q, creditNotice] gives true, [Q, error] gives true, [Q, ai answer]
    // gives false, and a question that is the last message gives true because the loop never runs.
    for (int i = question + 1; i < messages.size() && messages.at(i).type != MessageType::user; ++i) {
        const ChatMessageKind kind = messages.at(i).kind;
        if (kind != ChatMessageKind::creditNotice && !MessageKinds::isError(kind))
            return false;
    }
    return true;
}

} // namespace

void BaziChatPageState::showNotice(const QString &text, int durationMs, MessageKind kind)
{
    // Without a navigator that has a context, the notice is dropped silently, so notices raised
    // after the page is gone or before it is shown do nothing.
    Navigator *nav = AppContext::current().navigator;
    if (nav && nav->hasContext())
        nav->showMessageBar(text, kind, durationMs);
}

void BaziChatPageState::rebuild(bool working)
{
    // changedIndex -1 makes _updateState rebuild the loading tracker from the whole list. The list
    // pointer marks the update as belonging to the shown conversation, so it is not filtered out.
    _updateState(ChatUpdate{*m_messages, working, m_chatId, -1, m_messages.get()});
}

ChatMessageHandler *BaziChatPageState::messageHandler()
{
    // The shown conversation asks with its own chart, into its own list: two people
    // of the same name are still two records.
    const BaziResult &current = chart();
    // The list comparison is by shared-pointer identity, not by content. A handler whose list was
    // swapped out by the history handler is replaced even when the messages look alike.
    if (!m_messageHandler || m_messageHandler->chart() != current || m_messageHandler->chatId() != m_chatId ||
        m_messageHandler->messages() != m_messages) {
        // The old handler is deleted here. Flows that still hold it keep only a QPointer to it.
        delete m_messageHandler;
        m_messageHandler = new ChatMessageHandler(current, m_chatId, m_messages, scrollCallback(), updateCallback(), this);
    }
    return m_messageHandler;
}

bool BaziChatPageState::_sendMessage(const QString &input)
{
    const QString text = input.trimmed();
    // Text is refused when it is blank after trimming, while the page is loading or processing, or
    // before start() ran. True means only that the send was spawned, not that it succeeded.
    if (text.isEmpty() || m_isLoading || m_isProcessing || !m_started)
        return false;
    spawn(sendFlow(text), QStringLiteral("发送消息失败"));
    return true;
}

QCoro::Task<> BaziChatPageState::sendFlow(QString text)
{
    const QPointer<BaziChatPageState> self(this);
    // The handler, its list and its chat id are captured before the await. A failure therefore
    // restores and saves the conversation that was asked in, even if the user has opened another
    // one meanwhile.
    QPointer<ChatMessageHandler> handler = messageHandler();
    // The conversation asked in, whichever is shown by the time this ends.
    const SharedMessages messages = handler->messages();
    const QString chatId = handler->chatId();
    // A snapshot is taken before sending, so a failure rolls the list back and drops the question
    // and its pending bubble together.
    const QList<ChatMessage> before = *messages;
    try {
        co_await handler->sendMessage(text);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("发送消息失败"), errorText(e));
        *messages = before;
        // The screen is rebuilt only when the restored list is still the shown one. The save below
        // goes to the captured chat id either way, and any error it throws is ignored.
        if (self && messages == m_messages)
            rebuild(false);
        try {
            m_chatService.saveChatHistory(chatId, *messages);
        } catch (const std::exception &) {
        }
    }
}

void BaziChatPageState::_retryMessage(const QString &messageId)
{
    int at = -1;
    // A missing id leaves at at -1. Together with the at > 0 guard below, this means a message
    // that is not found, or that is the first message, never has a question.
    for (int i = 0; i < m_messages->size(); ++i)
        if (m_messages->at(i).id == messageId) {
            at = i;
            break;
        }
    std::optional<ChatMessage> question;
    // The nearest earlier user message is taken as the question. For example, in [Q1, answer, Q2,
    // error], retrying the error at index 3 re-asks Q2.
    for (int i = at - 1; at > 0 && i >= 0; --i)
        if (m_messages->at(i).type == MessageType::user) {
            question = m_messages->at(i);
            break;
        }
    if (!question) {
        // A chart analysis whose submit got no reply (it may have been charged) is
        // sent again only here, when the user asks for it.
        const std::optional<QString> &pending = at >= 0 ? m_messages->at(at).pendingRequestId : std::nullopt;
        if (pending && pending->isEmpty()) {
            // The copy keeps the failed message's identity, clears its error and pending request,
            // and marks it analysisPending. The analysis then runs in the same slot.
            const ChatMessage placeholder = m_messages->at(at)
                                                .copyWith({.content = AnalysisTexts::analysingText(),
                                                           .isSending = true,
                                                           .isError = false,
                                                           .kind = ChatMessageKind::analysisPending})
                                                .withPendingRequest(std::nullopt);
            (*m_messages)[at] = placeholder;
            rebuild(true);
            BaziAnalysisHandler::start(m_chatService, chart(), m_chatId, m_messages, updateCallback(), placeholder, at);
            return;
        }
        showNotice(noQuestionText(), 2000);
        return;
    }
    // A fresh "retry_" id is used, and the bubble overwrites the failed message at at rather than
    // being appended. The new answer therefore takes the failed one's place.
    const ChatMessage placeholder(pendingText(), MessageType::ai,
                                  {.id = ChatMessage::stampedId(QStringLiteral("retry_")),
                                   .isSending = true,
                                   .kind = ChatMessageKind::questionPending});
    (*m_messages)[at] = placeholder;
    rebuild(true);
    spawn(retryFlow(*question, placeholder), QStringLiteral("重试消息失败"));
}

QCoro::Task<> BaziChatPageState::retryFlow(ChatMessage question, ChatMessage placeholder)
{
    const QPointer<BaziChatPageState> self(this);
    QPointer<ChatMessageHandler> handler = messageHandler();
    QString failure;
    try {
        // When the retry throws, its text is both logged and kept as failure to pick the notice
        // below.
        co_await handler->retryMessage(question, placeholder);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("重试消息失败"), errorText(e));
        failure = errorText(e);
    }
    // A successful retry or a page that is already gone shows nothing. Otherwise the failure text
    // decides between the credit warning and the generic retry failure.
    if (failure.isEmpty() || !self)
        co_return;
    if (CreditRules::isRefusalText(failure))
        showNotice(tr3(u"【您的积分不足，请每日签到获取免费积分】", u"【您的積分不足，請每日簽到獲取免費積分】",
                       u"Insufficient credits, please sign in daily to get free credits"),
                   3000, MessageKind::Warning);
    else
        showNotice(noQuestionText(), 3000);
}

bool BaziChatPageState::_findInsufficientCreditsMessage()
{
    // The scan goes from the end, so the newest credit notice wins. On false,
    // _insufficientCreditsMessageIndex keeps whatever value it had before.
    for (int i = int(m_messages->size()) - 1; i >= 0; --i)
        if (m_messages->at(i).kind == ChatMessageKind::creditNotice) {
            _insufficientCreditsMessageIndex = i;
            return true;
        }
    return false;
}

QCoro::Task<> BaziChatPageState::_checkUserIntegral()
{
    co_await Timing::delay(Timing::startupWait, this);
    try {
        const UserProvider *user = UserProvider::instance();
        // Nothing changes when there is no user provider, when the balance is below
        // kResumeBalance, or when the list is empty.
        if (!user || user->integral() < kResumeBalance || m_messages->isEmpty())
            co_return;
        int notice = -1;
        // Unlike _findInsufficientCreditsMessage, this scan stops at the first credit notice from
        // the front.
        for (int i = 0; i < m_messages->size() && notice < 0; ++i)
            if (m_messages->at(i).kind == ChatMessageKind::creditNotice)
                notice = i;
        if (notice < 0)
            co_return;
        // A list made only of the notice is turned into a title message for the chart's person, so
        // the conversation is not left empty. Any longer list just loses the notice.
        if (m_messages->size() == 1)
            (*m_messages)[0] = ChatMessage(tr3(u"八字解析", u"八字解析", u"BaZi Analysis") + QStringLiteral("：") + m_chart.name,
                                           MessageType::ai);
        else
            m_messages->removeAt(notice);
        rebuild(m_isProcessing);
        // Save errors are caught by the surrounding try and only logged.
        m_chatService.saveChatHistory(m_chatId, *m_messages);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("检查用户积分时出错"), errorText(e));
    }
}

void BaziChatPageState::_refreshUserIntegral() { spawn(refreshAndResumeFlow(), QStringLiteral("刷新积分异常")); }

QCoro::Task<> BaziChatPageState::refreshAndResumeFlow()
{
    const QPointer<BaziChatPageState> self(this);
    try {
        // Every step after an await first checks self, because the page can be destroyed while the
        // request or the provider update is pending.
        const QJsonObject reply = co_await ApiService::instance().refreshIntegral();
        if (!self)
            co_return;
        // A reply without an "integral" key is treated as a network error, and the stored balance
        // is not touched.
        if (!reply.contains(QStringLiteral("integral"))) {
            AppLogger::error(QStringLiteral("刷新积分失败: 响应格式不正确"));
            showNotice(networkErrorText(), 2000, MessageKind::Error);
            co_return;
        }
        // A non-numeric or null value converts to 0. It is then stored and falls into the
        // still-insufficient branch below.
        const qint64 balance = reply.value(QStringLiteral("integral")).toVariant().toLongLong();
        if (UserProvider *user = UserProvider::instance())
            co_await user->setUserData({.integral = balance});
        if (!self)
            co_return;
        if (balance < kResumeBalance) {
            showNotice(tr3(u"积分刷新后仍然不足，请联系客服或稍后再试", u"積分刷新後仍然不足，請聯繫客服或稍後再試",
                           u"Credits still insufficient after refresh, please contact customer service or try "
                           u"again later"),
                       2000, MessageKind::Warning);
            co_return;
        }
        if (_findInsufficientCreditsMessage()) {
            const int i = _insufficientCreditsMessageIndex;
            std::optional<ChatMessage> question;
            // Only the message directly before the notice counts as its question. For example, [Q,
            // answer, notice] resumes an analysis, while [Q, notice] re-asks Q.
            if (i > 0 && m_messages->at(i - 1).type == MessageType::user)
                question = m_messages->at(i - 1);
            // The stopped work comes back in the notice's place: the question, else the analysis.
            (*m_messages)[i] = m_messages->at(i).copyWith(
                {.content = pendingText(),
                 .isSending = true,
                 .isError = false,
                 .kind = question ? ChatMessageKind::questionPending : ChatMessageKind::analysisPending});
            rebuild(true);
            if (!question) {
                // A fresh analysis of the shown conversation's chart, in the notice's place.
                BaziAnalysisHandler::start(m_chatService, chart(), m_chatId, m_messages, updateCallback(),
                                           m_messages->at(i), i);
            } else {
                try {
                    // The resumed bubble at i is passed as the placeholder, so the reply is tied
                    // to the notice's slot.
                    co_await messageHandler()->retryMessage(*question, m_messages->at(i));
                } catch (const std::exception &e) {
                    AppLogger::error(QStringLiteral("重试操作执行失败"), errorText(e));
                    if (self)
                        showNotice(QStringLiteral("重试操作失败: ") + errorText(e), 3000, MessageKind::Error);
                }
                if (self)
                    m_chatService.saveChatHistory(m_chatId, *m_messages);
            }
            co_return;
        }
        int last = -1;
        // With no credit notice, the newest user message is the candidate for a resend.
        for (int i = int(m_messages->size()) - 1; i >= 0 && last < 0; --i)
            if (m_messages->at(i).type == MessageType::user)
                last = i;
        // An answered question is never asked (and charged) again.
        if (last >= 0 && awaitsAnswer(*m_messages, last)) {
            const ChatMessage question = m_messages->at(last);
            m_messages->append(ChatMessage(pendingText(), MessageType::ai,
                                           {.id = ChatMessage::stampedId(QStringLiteral("retry_")),
                                            .isSending = true,
                                            .kind = ChatMessageKind::questionPending}));
            const ChatMessage bubble = m_messages->constLast();
            rebuild(true);
            try {
                co_await messageHandler()->retryMessage(question, bubble);
            } catch (const std::exception &e) {
                AppLogger::error(QStringLiteral("重新发送最后一条用户消息失败"), errorText(e));
                if (self)
                    showNotice(QStringLiteral("重新发送消息失败: ") + errorText(e), 3000, MessageKind::Error);
            }
            co_return;
        }
        // This only clears the processing flag; loading and the error flag are left as they are.
        _resetErrorState();
        showNotice(tr3(u"积分刷新成功", u"積分刷新成功", u"Points refreshed successfully"), 1000, MessageKind::Success);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("刷新积分异常"), errorText(e));
        if (self)
            showNotice(networkErrorText(), 2000, MessageKind::Error);
    }
}

void BaziChatPageState::_showSignInDialog()
{
    spawn(
        [](QPointer<BaziChatPageState> self) -> QCoro::Task<> {
            // The dialog has two buttons: Close, and an action button labelled Refresh. The answer
            // "action" means Refresh was chosen.
            DialogRequest request{QStringLiteral("AlertDialog"),
                                  {{QStringLiteral("title"), tr3(u"签到", u"簽到", u"Sign In")},
                                   {QStringLiteral("message"), tr3(u"签到功能即将上线，敬请期待！", u"簽到功能即將上線，敬請期待！",
                                                                   u"Sign-in feature coming soon, stay tuned!")},
                                   {QStringLiteral("buttonText"), tr3(u"关闭", u"關閉", u"Close")},
                                   {QStringLiteral("actionText"), tr3(u"刷新", u"刷新", u"Refresh")}}};
            const QVariant answer = co_await AppContext::nav().showDialog(std::move(request));
            // The page is passed in as a QPointer, so a page closed while the dialog is open is
            // not called.
            if (self && answer.toString() == QLatin1String("action"))
                self->_refreshUserIntegral();
        }(QPointer<BaziChatPageState>(this)),
        QStringLiteral("签到对话框出错"));
}

void BaziChatPageState::_handleLinkTap(const QString &messageId, const QString &link)
{
    // The page's actions come only from the credit notice the app wrote itself. Answers
    // come from outside services and user texts from anyone: a link in them opens nothing.
    Navigator *nav = AppContext::current().navigator;
    if (!nav || !nav->hasContext())
        return;
    // A link acts only when the tapped message is a system message of the creditNotice kind. A
    // matching id alone is not enough.
    const auto own = std::find_if(m_messages->cbegin(), m_messages->cend(), [&](const ChatMessage &m) {
        return m.id == messageId && m.type == MessageType::system && m.kind == ChatMessageKind::creditNotice;
    });
    if (own == m_messages->cend())
        return;
    // Only the two link names below are recognised; any other link is ignored.
    if (link == QLatin1String("go_sign_in"))
        spawn(
            [](Navigator *nav) -> QCoro::Task<> {
                co_await nav->showDialog(DialogRequest{QStringLiteral("CheckInDialog"), {}});
            }(nav),
            QStringLiteral("打开签到对话框失败"));
    else if (link == QLatin1String("refresh_integral"))
        _refreshUserIntegral();
}
