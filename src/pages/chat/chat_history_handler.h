#pragma once

#include "models/bazi_result.h"
#include "services/chat/chat_update.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class BaziChatService;

// Connects the chat page with its stored conversations: loads the page's conversation
// and starts the chart analysis when it needs one, lists the stored conversations and
// switches to the one picked, deletes and clears. It holds the shown conversation:
// its chart, chat id and own message list. A child of the page: it goes when the page
// goes, and an analysis it started runs on without it.
class ChatHistoryHandler : public QObject
{
    Q_OBJECT
public:
    ChatHistoryHandler(BaziChatService &chatService, BaziResult chart, QString chatId, SharedMessages messages,
                       ChatUpdateCallback onUpdate, std::function<void()> scroll, QObject *page);

    const BaziResult &chart() const { return m_chart; }
    const QString &chatId() const { return m_chatId; }
    void setChatId(const QString &chatId) { m_chatId = chatId; }
    // The shown conversation's own list (another one after a switch).
    const SharedMessages &messages() const { return m_messages; }

    // What loading a stored conversation leads to.
    struct LoadPlan
    {
        bool appendPlaceholder = false; // new or analysed before: a fresh empty message, analysed
        int analyseIndex = -1;          // an unfinished analysis to run again, at this index
    };
    static LoadPlan planFor(const QList<ChatMessage> &stored);

    QCoro::Task<> loadChatHistory();
    // The chat id the history dialog closed with, or none.
    QCoro::Task<std::optional<QString>> showChatHistory();
    // Raises "删除聊天记录失败: " + the failure's text.
    void deleteChatHistory(const QString &id);
    QCoro::Task<> clearChatHistory();
    QCoro::Task<> _loadSelectedChatHistory(QString id);
    // Starts an analysis run for the message on the next event-loop turn.
    void _getAndDisplayBaziAnalysis(const ChatMessage &message, int index);
    // Picks up, on the next turn, the analysis the message at index was waiting for.
    void _resumeBaziAnalysis(int index);

    // The delete action of the history dialog: true when the dialog should close
    // (the open conversation was deleted).
    Q_INVOKABLE bool deleteFromDialog(const QString &id);

Q_SIGNALS:
    // messages() is another list now: the page shows that one from here on.
    void messagesReplaced();

private:
    // Shows `messages` from now on.
    void replaceMessages(SharedMessages messages);
    // Update: a shared copy of the list, working false, this handler's chat id.
    void update();
    void notice(const QString &text, int durationMs = 4000);

    BaziChatService &m_chatService;
    BaziResult m_chart;
    QString m_chatId;
    SharedMessages m_messages;
    ChatUpdateCallback m_onUpdate;
    std::function<void()> m_scroll;
};
