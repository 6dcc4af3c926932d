#pragma once

#include "models/bazi_result.h"
#include "models/chat/analysis_state.h"
#include "services/chat/chat_update.h"
#include "utils/ordered_json.h"
#include "utils/timing.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class BaziChatService;
class QTimer;

// One chart analysis run: the chart submitted to the backend, the quick analysis of
// the chat-completion service typed into the given message, a waiting bubble while
// the backend analysis is polled, that analysis typed into it, and the recommended
// products below. A fresh handler per run; it works on the page's shared message
// list and keeps saving after the page has closed (its update callback then does
// nothing). Every call and wait belongs to the handler: deleting it ends the run.
class BaziAnalysisHandler : public QObject
{
    Q_OBJECT
public:
    BaziAnalysisHandler(BaziChatService &chatService, BaziResult chart, QString chatId, SharedMessages messages,
                        ChatUpdateCallback onUpdate, QObject *parent = nullptr);
    ~BaziAnalysisHandler() override;

    // A handler for the run, started detached from the page: it lives until the run
    // has ended and then deletes itself. Returns it for tests; callers need not keep it.
    static QPointer<BaziAnalysisHandler> start(BaziChatService &chatService, BaziResult chart, QString chatId,
                                               SharedMessages messages, ChatUpdateCallback onUpdate,
                                               ChatMessage message, int index);

    // The whole run for `message`, which stands at `index`.
    QCoro::Task<> getAndDisplayBaziAnalysis(ChatMessage message, int index);

    // A conversation's paid analysis that was sent when the app or the session
    // stopped: the message at `index` carries its pendingRequestId. Started detached
    // like start(); returns the handler for tests.
    static QPointer<BaziAnalysisHandler> resume(BaziChatService &chatService, BaziResult chart, QString chatId,
                                                SharedMessages messages, ChatUpdateCallback onUpdate, int index);
    // The first message whose sent analysis has no stored end; -1 when none.
    static int pendingAnalysisIndex(const QList<ChatMessage> &messages);
    // With a request id: polled and shown as if the run had never stopped, never
    // submitted again. Without one (no reply to the submit came, so it may have been
    // charged): the failure with its Retry, and the user decides.
    QCoro::Task<> resumeBaziAnalysis(int index);

    // The pause after each typed chart character, 200 / 500 code units being the
    // paragraph lengths where it shortens; the clock's millisecond adds 0-9 ms.
    static Timing::Ms quickTypingPause(qsizetype paragraphLength, int clockMillisecond);

    struct ErrorInfo
    {
        QString title;
        QString detail;
    };
    static ErrorInfo _getErrorInfo(const std::exception &error);

    // Submit and poll answer CreditRules::marker when the backend refused for credits.
    static constexpr int pollAttempts = 120;
    // The recommendations' "not ready yet" answers are asked again at most this often
    // (ten minutes), so a server that never finishes does not keep a run alive forever.
    static constexpr int recommendationRounds = 300;

    // The steps of the run; public so tests can drive one at a time.
    QCoro::Task<std::optional<QString>> _requestBaziAnalysis(BaziResult chart);
    QCoro::Task<std::optional<QString>> _pollBaziAnalysisResult(QString requestId);
    QCoro::Task<> _displayBaziAnalysisResult(QString text);
    void _updateWaitingMessage(int stage);
    static int _findLastAiMessageIndex(const QList<ChatMessage> &messages);
    void _changeState(AnalysisState state);

    QCoro::Task<> _simulateTypingAnalysis(ChatMessage message, int index, QString text);
    QCoro::Task<> _simulateTypingBaziAnalysis(ChatMessage message, int index, QString text);
    QCoro::Task<> _getProductRecommendations(QString requestId);
    void _addProductRecommendationCard(const QString &requestId, const QList<OrderedMembers> &products);

    AnalysisState state() const { return _currentState; }
    bool isPolling() const { return _isPolling; }
    std::optional<QString> lastRequestId() const { return _lastRequestId; }

private:
    // Update(f): the page gets a shared copy of the list; changedIndex when only that
    // message changed since the last update.
    void update(bool working, int changedIndex = -1);
    // Save, waited for; raises when the store refuses.
    void save();
    // Save, and a refusal logged instead of raised.
    void saveQuietly();
    // The message with this id: at `hint` when it is still there, else searched; -1 when gone.
    int indexOfId(const QString &id, int hint) const;
    // Replaces the message with target's id by `message`; false when it is gone.
    bool replace(const QString &targetId, int &index, const ChatMessage &message);
    // A new message at the end; its index.
    int append(const ChatMessage &message);
    // One error bubble replacing the waiting bubble (id) when it is still there.
    void failWaitingBubble(const QString &waitingId, const QString &text, ChatMessageKind kind);
    // The poll of requestId for the waiting bubble waitingId, and how it ended shown.
    QCoro::Task<> pollAndShow(QString waitingId, QString requestId);
    // The message with this id waits for no analysis request any more (not saved).
    void clearPending(const QString &id);

    // Types `text` after `typed` into the message with targetId, one UTF-16 unit per
    // step; make() builds each new message from the typed text. The typed text.
    QCoro::Task<QString> typeParagraphs(QString targetId, int index, QString typed, QString text,
                                        std::function<ChatMessage(const QString &)> make,
                                        std::function<Timing::Ms(qsizetype paragraphLength)> pause);
    // While typing into targetId: stale "done" / "loading" bubbles after it are removed.
    QTimer *startCleanup(const QString &targetId);
    void cleanupStatusBubble(const QString &targetId);

    BaziChatService &_baziChatService;
    QString _chatId;
    SharedMessages _messages;
    ChatUpdateCallback _onUpdate;
    BaziResult _baziResult;
    std::optional<QString> _lastResponseBody;
    std::optional<QString> _lastRequestId;
    bool _isPolling = false;
    QSet<QString> _recommendedRequestIds;
    AnalysisState _currentState = AnalysisState::idle;
    int _analysisMessageIndex = -1;
    // The waiting bubble's id, so it is found again after other messages have moved.
    QString _analysisMessageId;
    // Why the last poll ended without an analysis, for its error bubble.
    ChatMessageKind _pollFailure = ChatMessageKind::serverError;
    // The last submit got no reply, cut or late, so the server may have taken it.
    bool _submitUnanswered = false;
};
