#pragma once

#include "models/chat/chat_message.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// One conversation's messages as the chat page and the runs working on it share
// them: every change is made to this one list, so a typed character copies one
// message, never the conversation. Each conversation has its own list
// (ConversationLists); a run only ever writes the list of its own conversation.
using SharedMessages = std::shared_ptr<QList<ChatMessage>>;

// What a handler hands the chat page after it changed the conversation.
struct ChatUpdate
{
    // A shared copy of the list as it now is (a few reference counts).
    QList<ChatMessage> messages;
    // Something is still being produced: the page keeps input and leaving blocked.
    bool working = false;
    QString chatId;
    // Set when only the message at this index changed since the previous update (a
    // typed character), so the page can update that one row; -1 when anything may have.
    int changedIndex = -1;
    // The list this update is about: the page shows it only while it shows that list,
    // so a run of a conversation no longer shown never reaches the screen.
    const QList<ChatMessage> *list = nullptr;
};

// The page's update: it does nothing once the page has closed.
using ChatUpdateCallback = std::function<void(const ChatUpdate &)>;
