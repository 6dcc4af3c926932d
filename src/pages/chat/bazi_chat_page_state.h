#pragma once

#include "main/navigator.h"
#include "models/bazi_result.h"
#include "pages/chat/chat_message_model.h"
#include "pages/chat/loading_results_tracker.h"
#include "services/chat/chat_update.h"

#include "utils/text_cut.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

class BaziChatService;
class ChatHistoryHandler;
class ChatMessageHandler;

// The chat page about one chart: the conversation (shared with the handlers that
// analyse and answer), the working and error states that block input and leaving,
// and the toolbar's actions. The view binds to it and forwards what the user does.
class BaziChatPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Written once: the chart the page is opened with (the route's argument). Read: the
    // chart of the conversation shown, which changes when another one is opened.
    Q_PROPERTY(QVariant chart READ chartValue WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(ChatMessageModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString chatId READ chatId NOTIFY chatIdChanged)
    // The person the conversation is about (changes when another one is opened).
    Q_PROPERTY(QString userName READ userName NOTIFY chartChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool isLoadingResults READ isLoadingResults NOTIFY isLoadingResultsChanged)
    Q_PROPERTY(bool hasErrorMessage READ _hasErrorMessage NOTIFY hasErrorMessageChanged)
    Q_PROPERTY(bool aiWorking READ _isAiWorking NOTIFY aiWorkingChanged)
    // The backend's API base, for product pictures given as server paths.
    Q_PROPERTY(QString apiBase READ apiBase CONSTANT)
public:
    explicit BaziChatPageState(QObject *parent = nullptr);
    ~BaziChatPageState() override;

    QVariant chartValue() const { return QVariant::fromValue(chart()); }
    void setChart(const QVariant &chart);
    // The shown conversation's chart.
    const BaziResult &chart() const;
    ChatMessageModel *messages() { return &m_model; }
    // The shown conversation's own list.
    const SharedMessages &sharedMessages() const { return m_messages; }
    QString chatId() const { return m_chatId; }
    QString userName() const { return TextCut::name(chart().name); }
    bool isLoading() const { return m_isLoading; }
    bool isProcessing() const { return m_isProcessing; }
    bool isLoadingResults() const { return m_isLoadingResults; }

    // Start-up: chat id, login check, handlers, the chart saved, the conversation
    // loaded (starting the analysis when it needs one). Nothing is waited for.
    Q_INVOKABLE void start();

    // Every handler's report of a change.
    void _updateState(const ChatUpdate &update);
    bool _hasErrorMessage() const;
    bool _isAiWorking() const;
    static bool _checkIfLoadingResults(const QList<ChatMessage> &messages);
    Q_INVOKABLE void _resetErrorState();
    Q_INVOKABLE void _showAiWorkingMessage();

    // The back button, Escape and the other ways out: true when the page may close;
    // otherwise the please-wait notice is shown.
    Q_INVOKABLE bool requestLeave();
    Q_INVOKABLE void _showChatHistory();
    Q_INVOKABLE void _clearChatHistory();
    // Questions and retries: true when the text was taken (the field is cleared).
    Q_INVOKABLE bool _sendMessage(const QString &text);
    Q_INVOKABLE void _retryMessage(const QString &messageId);
    // The toolbar's refresh: the balance fetched and shown.
    Q_INVOKABLE void _refreshUserIntegralOnly();
    // A credit notice's refresh: the balance fetched, then the stopped work resumed.
    Q_INVOKABLE void _refreshUserIntegral();
    Q_INVOKABLE void _showSignInDialog();
    // A link tapped in the message with this id: the two actions of the app's own
    // credit notice; any other link, or one in any other message, does nothing.
    Q_INVOKABLE void _handleLinkTap(const QString &messageId, const QString &link);
    // Start-up: a stale credit notice goes once the balance is enough again.
    QCoro::Task<> _checkUserIntegral();
    // The last credit notice (by kind): its index is kept in _insufficientCreditsMessageIndex.
    bool _findInsufficientCreditsMessage();
    int insufficientCreditsMessageIndex() const { return _insufficientCreditsMessageIndex; }
    QString apiBase() const;

Q_SIGNALS:
    void chartChanged();
    void chatIdChanged();
    void isLoadingChanged();
    void isProcessingChanged();
    void isLoadingResultsChanged();
    void hasErrorMessageChanged();
    void aiWorkingChanged();
    // The view scrolls to the newest message.
    void scrollToBottomRequested();

private:
    QCoro::Task<> _checkUserLoginStatus();
    QCoro::Task<> showChatHistoryFlow();
    QCoro::Task<> clearFlow();
    QCoro::Task<> refreshOnlyFlow();
    QCoro::Task<> refreshAndResumeFlow();
    QCoro::Task<> sendFlow(QString text);
    QCoro::Task<> retryFlow(ChatMessage question, ChatMessage placeholder);
    void showNotice(const QString &text, int durationMs, MessageKind kind = MessageKind::Info);
    // Shows the shared list as it now is.
    void rebuild(bool working);
    // The question handler of the shown conversation: made again whenever its chart
    // record, chat id or list is not the shown one's.
    ChatMessageHandler *messageHandler();
    std::function<void()> scrollCallback();
    void _saveBaziResult();
    void setFlags(bool loading, bool processing);
    // Re-announces the derived flags after anything they read changed.
    void refreshDerived(bool hadError, bool wasWorking);
    ChatUpdateCallback updateCallback();
    static bool lastAiIsError(const QList<ChatMessage> &messages);

    BaziChatService &m_chatService;
    BaziResult m_chart;
    // The shown conversation's own list: the history handler's, taken again whenever it
    // shows another conversation.
    SharedMessages m_messages = std::make_shared<QList<ChatMessage>>();
    ChatMessageModel m_model;
    LoadingResultsTracker m_loadingResults;
    QString m_chatId;
    bool m_isLoading = true;
    bool m_isProcessing = false;
    bool m_isLoadingResults = false;
    bool m_started = false;
    bool m_hasError = false;
    QPointer<ChatHistoryHandler> m_history;
    QPointer<ChatMessageHandler> m_messageHandler;
    int _insufficientCreditsMessageIndex = -1;
};
