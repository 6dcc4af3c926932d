#include "pages/chat/chat_message_model.h"

namespace {
QList<QByteArray> roles()
{
    return {"id",        "content",   "type",      "timestamp",
            "isSending", "isError",   "isSparkAi", "isProductRecommendation",
            "requestId", "language"};
}
} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent) : KeyedListModel(roles(), QStringLiteral("key"), parent) {}

void ChatMessageModel::apply(const ChatUpdate &update)
{
    const int i = update.changedIndex;
    if (i >= 0 && i < update.messages.size() && update.messages.size() == m_givenIds.size() &&
        m_givenIds.at(i) == update.messages.at(i).id) {
        updateRow(update.messages.at(i).id, update.messages.at(i).toRow());
        return;
    }
    show(update.messages);
}

void ChatMessageModel::show(const QList<ChatMessage> &messages)
{
    QList<QVariantMap> rows;
    rows.reserve(messages.size());
    m_givenIds.clear();
    m_givenIds.reserve(messages.size());
    for (const ChatMessage &m : messages) {
        rows.append(m.toRow());
        m_givenIds.append(m.id);
    }
    setList(std::move(rows));
}
