#pragma once

#include "services/chat/chat_service.h"

#include <QCoro/QCoroTask>

// The storage the chat page and its handlers use: conversations keyed by the chat id
// of their chart, saved together with that chart.
class BaziChatService
{
public:
    static BaziChatService &instance();

    // "bazi_" + name + "_" + gender + "_" + lunar date with "_" for every space, so
    // charts of one person, sex and lunar date share one conversation.
    static QString getChatId(const BaziResult &result);

    // Raises what ChatService raises.
    void saveChatHistory(const QString &chatId, const QList<ChatMessage> &messages);
    QList<ChatMessage> loadChatHistory(const QString &chatId) const;
    // Raises (logged here as well) when the store refuses.
    void saveBaziResult(const QString &chatId, const BaziResult &result);
    // None on any failure.
    std::optional<BaziResult> getBaziResult(const QString &chatId) const;
    // The messages first, then the chart.
    void saveBaziAndChatHistory(const QString &chatId, const BaziResult &result,
                                const QList<ChatMessage> &messages);
    // Deleting a conversation deletes its chart too; "latest_bazi_result" stays.
    void clearChatHistory(const QString &chatId);
    ChatHistories getAllChatHistories() const;

    // Trims the quick analysis so it reads as unfinished thinking: paragraphs up to the
    // first conclusion, then a "still thinking" marker; the first 60 % of the text
    // when nothing is left.
    static QString processAnalysisContent(const QString &text);

    // The quick analysis of the chart (BaziAnalysisService); raises its failure.
    QCoro::Task<QString> getBaziAnalysis(BaziResult chart, QObject *owner = nullptr);

private:
    BaziChatService() = default;
    ChatService &m_chatService = ChatService::instance();
};
