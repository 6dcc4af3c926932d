/*
 * Keeps conversations and charts in the preferences store reached through AppContext::prefs(), one
 * JSON string per key made of a prefix and the chat id. Writes and removals log and raise
 * GeneralError when the store refuses, while reads log and fall back to an empty list or none.
 * saveChatHistory first checks through readableOrAbsent that a stored conversation still parses,
 * so a list that was only read as empty is not written over it. getAllChatHistories walks the
 * store's keys and reads each through getChatHistory, and getBaziAnalysis only forwards to
 * BaziAnalysisService.
 */
#include "services/chat/chat_service.h"

#include "services/chat/bazi_analysis_service.h"

#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

ChatService &ChatService::instance()
{
    // A function-local static: built on the first call and shared by every caller after it.
    static ChatService service;
    return service;
}

namespace {

// False when a value is stored under key that does not read as a conversation.
bool readableOrAbsent(const QString &key)
{
    // Three outcomes: a failed read counts as unreadable, a missing key as free to write, and a
    // found value as readable only when it parses.
    const Read<QString> stored = AppContext::prefs().readString(key);
    if (stored.failed())
        return false;
    if (!stored.found())
        return true;
    try {
        // Parsed only as a test; the list is dropped, and any std::exception from listFromJson
        // marks the value unreadable.
        ChatMessage::listFromJson(stored.value.toUtf8());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

void ChatService::saveChatHistory(const QString &chatId, const QList<ChatMessage> &messages)
{
    // For chat id "x1" the key is "chat_x1".
    const QString key = chatKeyPrefix + chatId;
    // The page shows an unreadable conversation as empty; saving that would replace it.
    if (!readableOrAbsent(key)) {
        const QString why = QStringLiteral("the stored conversation could not be read and is kept");
        AppLogger::error(QStringLiteral("保存聊天历史记录失败: ") + key, why);
        throw GeneralError(QStringLiteral("保存聊天历史记录失败: ") + why);
    }
    // The whole list is serialised and replaces the stored value; nothing is appended, so callers
    // pass every message of the conversation.
    if (!AppContext::prefs().setString(key, QString::fromUtf8(ChatMessage::listToJson(messages)))) {
        const QString why = QStringLiteral("preferences store refused the write");
        AppLogger::error(QStringLiteral("保存聊天历史记录失败: ") + key, why);
        throw GeneralError(QStringLiteral("保存聊天历史记录失败: ") + why);
    }
}

QList<ChatMessage> ChatService::getChatHistory(const QString &chatId) const
{
    const QString key = chatKeyPrefix + chatId;
    const Read<QString> text = AppContext::prefs().readString(key);
    if (text.failed()) {
        AppLogger::error(QStringLiteral("获取聊天历史记录失败: ") + key, QStringLiteral("the stored value could not be read"));
        return {};
    }
    if (!text.found())
        return {};
    try {
        // A parse failure arrives as a std::exception from listFromJson and is logged with the
        // key.
        return ChatMessage::listFromJson(text.value.toUtf8());
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取聊天历史记录失败: ") + key, errorText(e));
        return {};
    }
}

void ChatService::saveBaziResult(const QString &chatId, const BaziResult &result)
{
    const QString key = baziResultKeyPrefix + chatId;
    const QString json = result.toJsonString();
    PreferencesStore &store = AppContext::prefs();
    // The chat's key is written first, then latestBaziResultKey, both with the same JSON text; the
    // || skips the second write when the first is refused, and a refusal of the second leaves the
    // chat's key already updated.
    if (!store.setString(key, json) || !store.setString(latestBaziResultKey, json)) {
        const QString why = QStringLiteral("preferences store refused the write");
        AppLogger::error(QStringLiteral("保存八字排盘结果失败: ") + key, why);
        throw GeneralError(QStringLiteral("保存八字排盘结果失败: ") + why);
    }
}

std::optional<BaziResult> ChatService::getBaziResult(const QString &chatId) const
{
    const QString key = baziResultKeyPrefix + chatId;
    const std::optional<QString> text = AppContext::prefs().getString(key);
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (!doc.isObject()) {
        // A parse error is logged with its own message; valid JSON that is an array or a scalar is
        // logged as not an object.
        const QString why = error.error != QJsonParseError::NoError ? error.errorString()
                                                                      : QStringLiteral("not a JSON object");
        AppLogger::error(QStringLiteral("获取八字排盘结果失败: ") + key, why);
        return std::nullopt;
    }
    // Only the object shape is checked here; reading the fields is left to BaziResult::fromJson.
    return BaziResult::fromJson(doc.object());
}

void ChatService::removeBaziResult(const QString &chatId)
{
    const QString key = baziResultKeyPrefix + chatId;
    if (!AppContext::prefs().remove(key)) {
        const QString why = QStringLiteral("preferences store refused the removal");
        AppLogger::error(QStringLiteral("移除八字排盘结果失败: ") + key, why);
        throw GeneralError(QStringLiteral("移除八字排盘结果失败: ") + why);
    }
}

void ChatService::clearChatHistory(const QString &chatId)
{
    const QString key = chatKeyPrefix + chatId;
    // Only the "chat_" key is removed; the chart under "bazi_result_" goes through
    // removeBaziResult.
    if (!AppContext::prefs().remove(key)) {
        const QString why = QStringLiteral("preferences store refused the removal");
        AppLogger::error(QStringLiteral("清除聊天历史记录失败: ") + key, why);
        throw GeneralError(QStringLiteral("清除聊天历史记录失败: ") + why);
    }
}

ChatHistories ChatService::getAllChatHistories() const
{
    try {
        ChatHistories histories;
        // A failed listing is logged by the store and lists nothing.
        for (const QString &key : AppContext::prefs().getKeys()) {
            if (!key.startsWith(chatKeyPrefix))
                continue;
            // The id is everything after the prefix: key "chat_a_b" gives chat id "a_b".
            const QString chatId = key.mid(chatKeyPrefix.size());
            // Read through getChatHistory, so an unreadable conversation appears with an empty
            // list instead of being left out.
            histories.append({chatId, getChatHistory(chatId)});
        }
        return histories;
    } catch (const std::exception &e) {
        // Whatever escapes the loop drops the list built so far and returns no conversations at
        // all.
        AppLogger::error(QStringLiteral("获取所有聊天历史记录失败"), errorText(e));
        return {};
    }
}

QCoro::Task<QString> ChatService::getBaziAnalysis(BaziResult chart, QObject *owner)
{
    co_return co_await BaziAnalysisService::instance().getBaziAnalysis(std::move(chart), owner);
}
