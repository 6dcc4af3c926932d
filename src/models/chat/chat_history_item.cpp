/*
 * Rebuilds a history entry from its chat id: the first part is skipped, the next two give name and
 * gender, and the rest give the lunar date.
 */
#include "models/chat/chat_history_item.h"

#include "utils/app_error.h"

#include <QStringList>

ChatHistoryItem ChatHistoryItem::fromChatId(const QString &chatId, const QDateTime &lastMessageTime,
                                            qint64 messageCount)
{
    const QStringList parts = chatId.split(u'_');
    if (parts.size() < 4)
        throw GeneralError(QStringLiteral("Invalid chat ID format"));
    ChatHistoryItem item;
    item.chatId = chatId;
    item.name = parts.at(1);
    item.gender = parts.at(2);
    // The id stands for the lunar date's spaces with "_"; give them back.
    item.lunarDate = parts.mid(3).join(u' ');
    item.lastMessageTime = lastMessageTime;
    item.messageCount = messageCount;
    return item;
}
