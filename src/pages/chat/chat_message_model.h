#pragma once

#include "services/chat/chat_update.h"
#include "utils/keyed_list_model.h"

#include <QList>
#include <QString>

// The chat page's messages as list rows, one per message, keyed by message id. An
// update that changed one message (a typed character) changes that row's changed
// roles and nothing else, so typing costs the same on a long conversation as on a
// short one; any other update is diffed against the rows shown.
class ChatMessageModel : public KeyedListModel
{
    Q_OBJECT
public:
    explicit ChatMessageModel(QObject *parent = nullptr);

    // True when the update went to one row only.
    bool apply(const ChatUpdate &update);
    // The whole list, diffed.
    void show(const QList<ChatMessage> &messages);

private:
    // The ids of the list given last, in order: a one-message update is trusted only
    // when the list still has this length and this id at that place.
    QList<QString> m_givenIds;
};
