/*
 * Presents the message list as rows for QML views and remembers the ids it last showed. With those
 * ids, an update that touches one message changes a single row by its id instead of resetting
 * every row.
 */
#include "pages/chat/chat_message_model.h"

namespace {
QList<QByteArray> roles()
{
    // "id" cannot name a QML property: views read it as "messageId".
    return {"messageId", "content",   "type",      "timestamp",
            "isSending", "isError",   "isSparkAi", "isProductRecommendation",
            "requestId", "language"};
}

QVariantMap rowOf(const ChatMessage &m)
{
    QVariantMap row = m.toRow();
    row.insert(QStringLiteral("messageId"), m.id);
    return row;
}
} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent) : KeyedListModel(roles(), QStringLiteral("key"), parent) {}

bool ChatMessageModel::apply(const ChatUpdate &update)
{
    const int i = update.changedIndex;
    // One row changes only when the index is in range, the count equals the ids last shown, and
    // the id there is unchanged. Example: with 5 messages shown, editing index 4 updates row 4,
    // while an appended sixth message rebuilds every row.
    if (i >= 0 && i < update.messages.size() && update.messages.size() == m_givenIds.size() &&
        m_givenIds.at(i) == update.messages.at(i).id) {
        updateRow(update.messages.at(i).id, rowOf(update.messages.at(i)));
        return true;
    }
    show(update.messages);
    return false;
}

void ChatMessageModel::show(const QList<ChatMessage> &messages)
{
    QList<QVariantMap> rows;
    rows.reserve(messages.size());
    m_givenIds.clear();
    m_givenIds.reserve(messages.size());
    for (const ChatMessage &m : messages) {
        rows.append(rowOf(m));
        m_givenIds.append(m.id);
    }
    setList(std::move(rows));
}
