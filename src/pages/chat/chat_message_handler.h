#pragma once

#include "models/bazi_result.h"
#include "services/chat/chat_update.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

// The user's questions into the conversation: the question and an answer bubble, the
// local credit check, then the question flow, whose reports change that bubble. The
// flow of one question runs detached from the page: an answer that arrives after the
// page has closed is still saved with its conversation.
class ChatMessageHandler : public QObject
{
    Q_OBJECT
public:
    ChatMessageHandler(BaziResult chart, QString chatId, SharedMessages messages, std::function<void()> scroll,
                       ChatUpdateCallback onUpdate, QObject *parent = nullptr);

    const BaziResult &chart() const { return m_chart; }
    const QString &chatId() const { return m_chatId; }
    const SharedMessages &messages() const { return m_messages; }
    void setChatId(const QString &chatId) { m_chatId = chatId; }

    // Raises only when the conversation cannot be saved; every other outcome ends in
    // the answer bubble.
    QCoro::Task<> sendMessage(QString text);
    QCoro::Task<> retryMessage(ChatMessage question, ChatMessage target);

    // The credit notice with its two links, in the UI language.
    static QString _createInsufficientCreditsMessage();
    // Raises (logged as "保存聊天历史失败") when the store refuses.
    void _saveChatHistory();
    int _findMessageIndexById(const QString &id) const;

    // "zh" for both Chinese UI languages, "en" otherwise.
    static QString languageCode();
    // The error as the user may read it while a screen is shown, else the fallback.
    static QString errorMessage(const std::exception &error, const QString &fallback);

private:
    void update(bool working);
    void scroll();
    // Replaces the bubble (by id, else at index while that is inside the list); false
    // when it is gone.
    bool changeBubble(const QString &id, int index, const ChatMessage::Changes &changes);
    // Runs the question flow for the bubble, detached from the page.
    void ask(const QString &question, const QString &bubbleId, int index);
    // A relevant question goes to the backend; any other gets the polite refusal.
    void askOrDecline(const QString &question, const QString &bubbleId, int index);
    QCoro::Task<> failBubble(QString bubbleId, int index, QString text, ChatMessageKind kind);

    BaziResult m_chart;
    QString m_chatId;
    SharedMessages m_messages;
    std::function<void()> m_scroll;
    ChatUpdateCallback m_onUpdate;
};
