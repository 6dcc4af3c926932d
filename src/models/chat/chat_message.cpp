/*
 * Models one chat message and its stored form. The constructor fills id and timestamp from the
 * current time unless options give them, and copyWith and withPendingRequest return altered
 * copies. members() fixes the stored key order used by toJsonText and listToJson, while toJson
 * gives an unordered object. fromJson and listFromJson read the stored form back, deriving a
 * missing kind, and toRow gives the map that views read.
 */
#include "models/chat/chat_message.h"

#include "models/chat/shown_content.h"
#include "models/stored_fields.h"
#include "utils/app_context.h"
#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Shared by fromJson and members(), so the stored and read key spellings cannot drift apart.
const QString kId = QStringLiteral("id");
const QString kContent = QStringLiteral("content");
const QString kType = QStringLiteral("type");
const QString kTimestamp = QStringLiteral("timestamp");
const QString kIsSending = QStringLiteral("is_sending");
const QString kIsError = QStringLiteral("is_error");
const QString kIsSparkAi = QStringLiteral("is_spark_ai");
const QString kIsProductRecommendation = QStringLiteral("is_product_recommendation");
const QString kRequestId = QStringLiteral("request_id");
const QString kLanguage = QStringLiteral("language");
const QString kKind = QStringLiteral("kind");
const QString kPendingRequestId = QStringLiteral("pending_request_id");

// An absent optional is written as an explicit null rather than left out.
QJsonValue optionalValue(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

ChatMessage::ChatMessage(QString content, MessageType type, const Options &options)
    : content(std::move(content)), type(type), isSending(options.isSending), isError(options.isError),
      isSparkAi(options.isSparkAi), isProductRecommendation(options.isProductRecommendation),
      requestId(options.requestId), language(options.language), kind(options.kind),
      pendingRequestId(options.pendingRequestId)
{
    const QDateTime now = AppContext::now();
    // Without options, id is the current milliseconds since epoch and timestamp is that same
    // instant.
    id = options.id.value_or(QString::number(now.toMSecsSinceEpoch()));
    timestamp = options.timestamp.value_or(now);
}

QString ChatMessage::stampedId(const QString &prefix)
{
    // Shared by every prefix, so ids keep rising across calls even within one millisecond: two
    // calls at 1000 give 1000 and 1001.
    static qint64 last = 0;
    last = std::max(AppContext::now().toMSecsSinceEpoch(), last + 1);
    return prefix + QString::number(last);
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    // Fields this method does not set keep their values; pendingRequestId changes only through
    // withPendingRequest.
    ChatMessage copy = *this;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.type)
        copy.type = *changes.type;
    if (changes.isSending)
        copy.isSending = *changes.isSending;
    if (changes.isError)
        copy.isError = *changes.isError;
    if (changes.isSparkAi)
        copy.isSparkAi = *changes.isSparkAi;
    if (changes.requestId)
        copy.requestId = *changes.requestId;
    if (changes.kind)
        copy.kind = *changes.kind;
    return copy;
}

ChatMessage ChatMessage::withPendingRequest(std::optional<QString> requestId) const
{
    ChatMessage copy = *this;
    // Passing std::nullopt clears the pending request.
    copy.pendingRequestId = std::move(requestId);
    return copy;
}

QVariantMap ChatMessage::toRow() const
{
    // key and id carry the same value, absent optionals become empty strings, and kind and
    // pendingRequestId are not included.
    return {
        {QStringLiteral("key"), id},
        {QStringLiteral("id"), id},
        {QStringLiteral("content"), shownMessageContent(content, isProductRecommendation)},
        {QStringLiteral("type"), typeName(type)},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("isSending"), isSending},
        {QStringLiteral("isError"), isError},
        {QStringLiteral("isSparkAi"), isSparkAi},
        {QStringLiteral("isProductRecommendation"), isProductRecommendation},
        {QStringLiteral("requestId"), requestId.value_or(QString())},
        {QStringLiteral("language"), language.value_or(QString())},
    };
}

QString ChatMessage::typeName(MessageType type)
{
    switch (type) {
    case MessageType::ai:
        return QStringLiteral("ai");
    case MessageType::system:
        return QStringLiteral("system");
    case MessageType::user:
        break;
    }
    // Falling out of the switch makes user the answer for any value not matched above.
    return QStringLiteral("user");
}

MessageType ChatMessage::typeFromName(const QString &name)
{
    if (name == QLatin1String("ai"))
        return MessageType::ai;
    if (name == QLatin1String("system"))
        return MessageType::system;
    // Unknown and empty names read as user.
    return MessageType::user;
}

ChatMessage ChatMessage::fromJson(const QJsonObject &json)
{
    ChatMessage m;
    m.id = StoredFields::requiredText(json, kId);
    m.content = StoredFields::requiredText(json, kContent);
    // Any other value, a text or not, is the user's.
    m.type = typeFromName(json.value(kType).toString());
    // The timestamp is stored as local time text and parsed back by StoredFields.
    m.timestamp = StoredFields::parseLocalTime(StoredFields::requiredText(json, kTimestamp));
    m.isSending = StoredFields::flag(json, kIsSending);
    m.isError = StoredFields::flag(json, kIsError);
    m.isSparkAi = StoredFields::flag(json, kIsSparkAi);
    m.isProductRecommendation = StoredFields::flag(json, kIsProductRecommendation);
    m.requestId = StoredFields::optionalText(json, kRequestId);
    m.language = StoredFields::optionalText(json, kLanguage);
    const std::optional<ChatMessageKind> kind = MessageKinds::fromName(json.value(kKind).toString());
    // Read after every other field, since derive() receives the message as filled so far when the
    // stored kind is absent or unknown.
    m.kind = kind ? *kind : MessageKinds::derive(m);
    m.pendingRequestId = StoredFields::optionalText(json, kPendingRequestId);
    return m;
}

OrderedMembers ChatMessage::members() const
{
    OrderedMembers out{
        {kId, id},
        {kContent, content},
        {kType, typeName(type)},
        {kTimestamp, StoredFields::formatLocalTime(timestamp)},
        {kIsSending, isSending},
        {kIsError, isError},
        {kIsSparkAi, isSparkAi},
        {kIsProductRecommendation, isProductRecommendation},
        {kRequestId, optionalValue(requestId)},
        {kLanguage, optionalValue(language)},
        {kKind, MessageKinds::name(kind)},
    };
    // pending_request_id is written only when set, unlike request_id, which is always present and
    // is null when absent.
    if (pendingRequestId)
        out.append({kPendingRequestId, *pendingRequestId});
    return out;
}

QJsonObject ChatMessage::toJson() const
{
    QJsonObject json;
    for (const auto &[key, value] : members())
        json.insert(key, value);
    return json;
}

// Keeps the order of members(), which toJson loses because QJsonObject sorts its keys.
QByteArray ChatMessage::toJsonText() const { return orderedJsonObject(members()); }

QByteArray ChatMessage::listToJson(const QList<ChatMessage> &messages)
{
    QByteArray out("[");
    for (const ChatMessage &m : messages) {
        // A size above 1 means an element already follows the "["; an empty list gives "[]".
        if (out.size() > 1)
            out += ',';
        out += m.toJsonText();
    }
    out += ']';
    return out;
}

QList<ChatMessage> ChatMessage::listFromJson(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Bad JSON, a non-array root and any non-object element each throw FormatError, so one bad
    // element rejects the whole list; errors from fromJson pass through as well.
    if (error.error != QJsonParseError::NoError)
        throw FormatError(error.errorString());
    if (!doc.isArray())
        throw FormatError(QStringLiteral("not a JSON array"));
    QList<ChatMessage> messages;
    const QJsonArray array = doc.array();
    messages.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw FormatError(QStringLiteral("a message is not a JSON object"));
        messages.append(fromJson(value.toObject()));
    }
    return messages;
}
