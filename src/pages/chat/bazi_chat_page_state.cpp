/*
 * Drives the chat page for one chart. start() derives the chat id, checks the login, builds the
 * question and history handlers over the shared message list, saves the chart, and spawns the
 * history load and the credit check. Handlers report through updateCallback into _updateState.
 * That method drops reports for lists no longer shown, feeds the model and loading tracker, and
 * clears the initial loading flag. The derived hasErrorMessage and aiWorking flags are compared
 * before and after each change and signalled only when they flip. Toolbar actions run as spawned
 * coroutines that check a QPointer to the page after each await.
 */
#include "pages/chat/bazi_chat_page_state.h"

#include "l10n/tr3.h"
#include "config/api_config.h"
#include "main/navigator.h"
#include "providers/user_provider.h"
#include "services/api/api_service.h"
#include "services/chat/bazi_chat_service.h"
#include "pages/chat/chat_history_handler.h"
#include "pages/chat/chat_message_handler.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QTimer>

namespace {
constexpr int kPleaseWaitMs = 2000;
} // namespace

BaziChatPageState::BaziChatPageState(QObject *parent)
    : QObject(parent), m_chatService(BaziChatService::instance()), m_model(this)
{
}

BaziChatPageState::~BaziChatPageState() = default;

void BaziChatPageState::setChart(const QVariant &chart)
{
    // The chart is fixed once start() has run, because the chat id and handlers are built from it.
    // Values that are not a BaziResult are ignored.
    if (!chart.canConvert<BaziResult>() || m_started)
        return;
    m_chart = chart.value<BaziResult>();
    Q_EMIT chartChanged();
}

// Once the history handler exists, its chart is returned, and it changes when another conversation
// is opened. Before that, the chart set through the property is returned.
const BaziResult &BaziChatPageState::chart() const { return m_history ? m_history->chart() : m_chart; }

std::function<void()> BaziChatPageState::scrollCallback()
{
    // The QPointer capture lets handlers call this after the page is destroyed without touching
    // it.
    return [page = QPointer<BaziChatPageState>(this)] {
        if (page)
            Q_EMIT page->scrollToBottomRequested();
    };
}

ChatUpdateCallback BaziChatPageState::updateCallback()
{
    // Handlers outlive the page: once it is gone their updates go nowhere.
    return [page = QPointer<BaziChatPageState>(this)](const ChatUpdate &update) {
        if (page)
            page->_updateState(update);
    };
}

void BaziChatPageState::start()
{
    // m_started makes start() run only once, and it also locks setChart and _sendMessage's start
    // check.
    if (m_started)
        return;
    m_started = true;
    // The chat id is set before the handlers are built, because both handlers take it.
    m_chatId = BaziChatService::getChatId(m_chart);
    Q_EMIT chatIdChanged();
    spawn(_checkUserLoginStatus(), QStringLiteral("检查登录状态失败"));
    m_messageHandler = new ChatMessageHandler(m_chart, m_chatId, m_messages, scrollCallback(), updateCallback(), this);
    m_history = new ChatHistoryHandler(m_chatService, m_chart, m_chatId, m_messages, updateCallback(),
                                       scrollCallback(), this);
    // After a replacement, m_messages follows the history handler's list. Updates that carry an
    // older list pointer are then dropped in _updateState.
    connect(m_history, &ChatHistoryHandler::messagesReplaced, this, [this] { m_messages = m_history->messages(); });
    _saveBaziResult();
    // The page stays loading until the first handler update, which calls setFlags(false, ...).
    setFlags(true, m_isProcessing);
    spawn(m_history->loadChatHistory(), QStringLiteral("加载聊天历史记录失败"));
    spawn(_checkUserIntegral(), QStringLiteral("检查用户积分时出错"));
}

void BaziChatPageState::_saveBaziResult()
{
    // A failed save is only logged; start-up goes on.
    try {
        m_chatService.saveBaziResult(m_chatId, m_chart);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存八字排盘结果失败"), errorText(e));
    }
}

QCoro::Task<> BaziChatPageState::_checkUserLoginStatus()
{
    const std::optional<QString> token = co_await ApiTokenManager::getToken();
    // A present, non-empty token means the user is logged in and nothing is shown.
    if (token && !token->isEmpty())
        co_return;
    // Next turn, so the page is shown behind the dialog.
    co_await Timing::delay(Timing::Ms{0}, this);
    Navigator *nav = AppContext::current().navigator;
    if (!nav || !nav->hasContext())
        co_return;
    DialogRequest request{QStringLiteral("AlertDialog"),
                          {{QStringLiteral("title"), tr3(u"用户未登录", u"用戶未登錄", u"User Not Logged In")},
                           {QStringLiteral("message"), tr3(u"请先登录后再使用此功能", u"請先登錄後再使用此功能",
                                                           u"Please login first to use this feature")},
                           {QStringLiteral("buttonText"), tr3(u"登录", u"登錄", u"Login")}},
                          false};
    const QPointer<BaziChatPageState> self(this);
    co_await nav->showDialog(std::move(request));
    // The login route replaces this page, so going back does not return to it.
    if (self)
        AppContext::nav().pushReplacementNamed(QStringLiteral("/login"));
}

void BaziChatPageState::_updateState(const ChatUpdate &update)
{
    // A run of a conversation no longer shown goes on with its own list, off screen.
    if (update.list && update.list != m_messages.get())
        return;
    // Both derived flags are read before anything changes, so refreshDerived can signal only the
    // ones that actually flipped.
    const bool hadError = _hasErrorMessage();
    const bool wasWorking = _isAiWorking();
    // Read from the update, never kept: a copy held here would make the handlers'
    // next change copy the whole conversation.
    m_hasError = lastAiIsError(update.messages);
    // When the model applied a single-row change, only that row is fed to the tracker. Any other
    // update, including rebuild()'s index -1, recomputes the tracker from the whole list.
    if (m_model.apply(update) && update.changedIndex >= 0)
        m_loadingResults.update(update.messages.at(update.changedIndex), update.changedIndex);
    else
        m_loadingResults.reset(update.messages);
    // A changed chat id also signals chartChanged, because chart() and userName follow the history
    // handler's conversation.
    if (update.chatId != m_chatId) {
        m_chatId = update.chatId;
        Q_EMIT chatIdChanged();
        Q_EMIT chartChanged();
    }
    // Any handler report ends the initial loading state.
    setFlags(false, update.working);
    const bool loadingResults = m_loadingResults.loadingResults();
    if (loadingResults != m_isLoadingResults) {
        m_isLoadingResults = loadingResults;
        Q_EMIT isLoadingResultsChanged();
    }
    refreshDerived(hadError, wasWorking);
    // Later, once the list has laid the change out.
    QTimer::singleShot(100, this, [this] { Q_EMIT scrollToBottomRequested(); });
}

void BaziChatPageState::setFlags(bool loading, bool processing)
{
    const bool hadError = _hasErrorMessage();
    const bool wasWorking = _isAiWorking();
    // Each flag signals only when its value actually changes.
    if (loading != m_isLoading) {
        m_isLoading = loading;
        Q_EMIT isLoadingChanged();
    }
    if (processing != m_isProcessing) {
        m_isProcessing = processing;
        Q_EMIT isProcessingChanged();
    }
    refreshDerived(hadError, wasWorking);
}

void BaziChatPageState::refreshDerived(bool hadError, bool wasWorking)
{
    if (_hasErrorMessage() != hadError)
        Q_EMIT hasErrorMessageChanged();
    if (_isAiWorking() != wasWorking)
        Q_EMIT aiWorkingChanged();
}

bool BaziChatPageState::_hasErrorMessage() const { return m_hasError; }

bool BaziChatPageState::lastAiIsError(const QList<ChatMessage> &messages)
{
    // The newest ai message decides, and user or system messages after it are skipped. For
    // example, [ai error, user Q] gives true, and a list with no ai message gives false.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->type == MessageType::ai)
            return it->isError;
    return false;
}

bool BaziChatPageState::_isAiWorking() const
{
    // A failed last answer counts as not working, so leaving and clearing are allowed even while
    // m_isProcessing is still set.
    if (_hasErrorMessage())
        return false;
    return m_isLoading || m_isProcessing;
}

bool BaziChatPageState::_checkIfLoadingResults(const QList<ChatMessage> &messages)
{
    return LoadingResultsTracker::loadingResults(messages);
}

// Loading is kept and processing is cleared. m_hasError stays as the last update left it.
void BaziChatPageState::_resetErrorState() { setFlags(m_isLoading, false); }

void BaziChatPageState::_showAiWorkingMessage()
{
    Navigator *nav = AppContext::current().navigator;
    if (nav && nav->hasContext())
        nav->showMessageBar(tr3(u"请等待 AI 工作完成后操作", u"請等待 AI 工作完成後操作",
                                u"Please wait until AI completes its work"),
                            MessageKind::Info, kPleaseWaitMs);
}

bool BaziChatPageState::requestLeave()
{
    if (_isAiWorking()) {
        _showAiWorkingMessage();
        return false;
    }
    return true;
}

void BaziChatPageState::_showChatHistory()
{
    // Only processing blocks this; clearing checks the wider _isAiWorking instead.
    if (m_isProcessing) {
        _showAiWorkingMessage();
        return;
    }
    spawn(showChatHistoryFlow(), QStringLiteral("显示聊天历史记录失败"));
}

QCoro::Task<> BaziChatPageState::showChatHistoryFlow()
{
    try {
        // The shown conversation is saved before the picker opens. A save error is logged and does
        // not stop the picker.
        m_chatService.saveChatHistory(m_chatId, *m_messages);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存聊天记录失败: ") + m_chatId, errorText(e));
    }
    if (!m_history)
        co_return;
    const QPointer<BaziChatPageState> self(this);
    const QString before = m_chatId;
    const std::optional<QString> selected = co_await m_history->showChatHistory();
    // A cancelled picker, a page that is gone, or the same conversation chosen again leaves
    // everything unchanged.
    if (!self || !selected || !m_history || m_history->chatId() == before)
        co_return;
    // The history handler now holds the chosen conversation (its stored or repaired
    // chart, its id, its own list); questions go out with that chart from now on.
    if (m_chatId != m_history->chatId()) {
        m_chatId = m_history->chatId();
        Q_EMIT chatIdChanged();
    }
    // The new handler is built over m_messages, which the messagesReplaced connection points at
    // the chosen conversation's list.
    delete m_messageHandler;
    m_messageHandler = new ChatMessageHandler(chart(), m_chatId, m_messages, scrollCallback(), updateCallback(), this);
    Q_EMIT chartChanged();
}

void BaziChatPageState::_clearChatHistory()
{
    if (_isAiWorking()) {
        _showAiWorkingMessage();
        return;
    }
    spawn(clearFlow(), QStringLiteral("清除聊天历史记录失败"));
}

QCoro::Task<> BaziChatPageState::clearFlow()
{
    if (!m_history)
        co_return;
    const QPointer<BaziChatPageState> self(this);
    co_await m_history->clearChatHistory();
    if (self)
        setFlags(false, m_isProcessing);
}

QString BaziChatPageState::apiBase() const { return ApiConfig::baseUrl(); }

void BaziChatPageState::_refreshUserIntegralOnly() { spawn(refreshOnlyFlow(), QStringLiteral("刷新积分异常")); }

QCoro::Task<> BaziChatPageState::refreshOnlyFlow()
{
    const QPointer<BaziChatPageState> self(this);
    const auto networkError = [] {
        AppContext::nav().showMessageBar(
            tr3(u"网络错误，请稍后重试", u"網絡錯誤，請稍後重試", u"Network error, please try again later"),
            MessageKind::Error, 2000);
    };
    try {
        const QJsonObject reply = co_await ApiService::instance().refreshIntegral();
        if (!self)
            co_return;
        const QJsonValue integral = reply.value(QStringLiteral("integral"));
        // Unlike refreshAndResumeFlow, a null or zero value is also reported as a network error
        // and never stored. For example, {"integral": 0} shows the error bar, while {"integral":
        // 25} stores 25 and shows the success text with "(25)".
        if (integral.isUndefined()) {
            AppLogger::error(QStringLiteral("刷新积分失败: 响应格式不正确"));
            networkError();
            co_return;
        }
        const qint64 balance = integral.toVariant().toLongLong();
        if (integral.isNull() || balance == 0) {
            AppLogger::warning(QStringLiteral("刷新积分返回值为0，可能是网络错误"));
            networkError();
            co_return;
        }
        if (UserProvider *user = UserProvider::instance())
            co_await user->setUserData({.integral = balance});
        if (!self)
            co_return;
        AppContext::nav().showMessageBar(tr3(u"积分刷新成功", u"積分刷新成功", u"Points refreshed successfully") +
                                             QStringLiteral(" (") + QString::number(balance) + u')',
                                         MessageKind::Success, 1000);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("刷新积分异常"), errorText(e));
        if (self)
            networkError();
    }
}
