#pragma once

#include <QDateTime>
#include <QString>

// Summary of one stored conversation for the history list. Its person comes from the
// chat id ("bazi_" name "_" gender "_" lunar date with "_" for spaces).
struct ChatHistoryItem
{
    QString chatId;
    QString name;
    QString gender;
    QString lunarDate;
    QDateTime lastMessageTime;
    qint64 messageCount = 0;

    // Raises GeneralError "Invalid chat ID format" for an id of fewer than four
    // "_"-separated parts. A name holding "_" splits there: the id cannot tell.
    static ChatHistoryItem fromChatId(const QString &chatId, const QDateTime &lastMessageTime,
                                      qint64 messageCount);
};
