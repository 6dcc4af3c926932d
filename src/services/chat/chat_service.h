#pragma once

#include "models/bazi_result.h"
#include "models/chat/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QObject;

// Stored conversations by chat id, in the order the store lists their keys.
using ChatHistories = QList<QPair<QString, QList<ChatMessage>>>;

// Conversations and their charts in the preferences store: "chat_" + chat id holds the
// messages (a JSON array, oldest first, always written whole), "bazi_result_" + chat id
// the chart, "latest_bazi_result" the chart written last.
class ChatService
{
public:
    static ChatService &instance();

    static inline const QString chatKeyPrefix = QStringLiteral("chat_");
    static inline const QString baziResultKeyPrefix = QStringLiteral("bazi_result_");
    static inline const QString latestBaziResultKey = QStringLiteral("latest_bazi_result");

    // Raises GeneralError when the store refuses, or when a conversation is stored
    // under the id that could not be read: what was not read is never written over.
    void saveChatHistory(const QString &chatId, const QList<ChatMessage> &messages);
    // Empty when nothing is stored or the stored value does not read (logged; it stays
    // as it is).
    QList<ChatMessage> getChatHistory(const QString &chatId) const;
    // Raises GeneralError when the store refuses.
    void saveBaziResult(const QString &chatId, const BaziResult &result);
    // None when nothing is stored or the text is no JSON object (logged).
    std::optional<BaziResult> getBaziResult(const QString &chatId) const;
    // Each raises GeneralError when the store refuses.
    void removeBaziResult(const QString &chatId);
    void clearChatHistory(const QString &chatId);
    // Every "chat_" key, read as getChatHistory reads one; empty when the store fails.
    ChatHistories getAllChatHistories() const;

    // The quick analysis of the chart (BaziAnalysisService); raises its failure.
    QCoro::Task<QString> getBaziAnalysis(BaziResult chart, QObject *owner = nullptr);

private:
    ChatService() = default;
};
