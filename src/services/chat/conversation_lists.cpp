/*
 * Keeps one message list per chat id through weak pointers, so a list lasts only while some run or
 * page holds it, and forChat hands out that same list meanwhile.
 */
#include "services/chat/conversation_lists.h"

#include <QHash>

namespace {

using Lists = QHash<QString, std::weak_ptr<QList<ChatMessage>>>;

Lists &lists()
{
    static Lists byChatId;
    return byChatId;
}

} // namespace

SharedMessages ConversationLists::forChat(const QString &chatId, bool *live)
{
    auto &all = lists();
    // Expired entries are swept on each call, so ids whose lists were released do not pile up.
    all.removeIf([](Lists::iterator entry) { return entry.value().expired(); });
    SharedMessages list = all.value(chatId).lock();
    if (live)
        *live = list != nullptr;
    if (!list) {
        list = std::make_shared<QList<ChatMessage>>();
        all.insert(chatId, list);
    }
    return list;
}
