#pragma once

#include "services/chat/chat_update.h"

#include <QString>

// The message list of each conversation, one per chat id for as long as anything
// holds it: the runs that write it and the chat page while it shows it. Showing a
// conversation again while one of its runs still works gives that same list, so what
// the run writes is what the page shows and saves.
class ConversationLists
{
public:
    // The live list of the chat id, or a new empty one; `live` tells which.
    static SharedMessages forChat(const QString &chatId, bool *live = nullptr);
};
