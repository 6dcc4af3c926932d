#pragma once

#include "models/chat/message_kind.h"
#include "utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

// Who speaks: the user, the assistant (analyses, answers, status and error texts,
// product recommendations), or a notice that is no answer.
enum class MessageType { user, ai, system };

// What a new message may set besides content and type; an id or timestamp left out is
// the current time (as decimal milliseconds for the id).
struct ChatMessageOptions
{
    std::optional<QString> id;
    std::optional<QDateTime> timestamp;
    bool isSending = false;
    bool isError = false;
    bool isSparkAi = false;
    bool isProductRecommendation = false;
    std::optional<QString> requestId;
    std::optional<QString> language;
    ChatMessageKind kind = ChatMessageKind::normal;
    std::optional<QString> pendingRequestId;
};

// One message of a conversation. A value: every change is a copy made by copyWith.
// All members are implicitly shared Qt types, so copying a message, and a
// conversation (a QList<ChatMessage>), costs a few reference counts.
struct ChatMessage
{
    QString id;
    QString content;
    MessageType type = MessageType::user;
    QDateTime timestamp;
    // Still being produced: pending, typing, waiting for a result. Stored as it is, so
    // a conversation saved mid-typing reopens as unfinished, never as done.
    bool isSending = false;
    bool isError = false;
    // Written by the outside chat-completion service (the quick chart analysis).
    bool isSparkAi = false;
    bool isProductRecommendation = false;
    std::optional<QString> requestId;
    std::optional<QString> language;
    // What the message stands for; set by whoever makes or changes it.
    ChatMessageKind kind = ChatMessageKind::normal;
    // The paid chart analysis this message waits for was sent and its end is not
    // stored yet: the backend's request id, or "" while no reply to the submit has
    // come (it may have reached the server). Kept across app restarts, so the analysis
    // is fetched again, never bought again. None on every other message.
    std::optional<QString> pendingRequestId;

    using Options = ChatMessageOptions;

    // An empty user message, stamped like any other, so even a placeholder stores and
    // reads back.
    ChatMessage() : ChatMessage(QString(), MessageType::user) {}
    ChatMessage(QString content, MessageType type, const Options &options = {});

    // A value left out keeps the old one: a flag set once stays set until a copy
    // clears it. id, timestamp, isProductRecommendation, language and pendingRequestId
    // are always kept.
    struct Changes
    {
        std::optional<QString> content;
        std::optional<MessageType> type;
        std::optional<bool> isSending;
        std::optional<bool> isError;
        std::optional<bool> isSparkAi;
        std::optional<QString> requestId;
        std::optional<ChatMessageKind> kind;
    };
    ChatMessage copyWith(const Changes &changes) const;
    // A copy that waits for this analysis request (see pendingRequestId), or none.
    ChatMessage withPendingRequest(std::optional<QString> requestId) const;

    // prefix + the current time in milliseconds, never the same twice in one run: ids
    // are the keys of the views' rows, and two messages may be made in one millisecond.
    static QString stampedId(const QString &prefix);

    // The key a keyed list model tells rows apart by.
    const QString &key() const { return id; }
    // A list-model row: "key" (the id) and every field under its own name, the type
    // as its name, absent texts as empty, the content as shown (models/chat/shown_content.h).
    QVariantMap toRow() const;

    // The stored form. fromJson raises FormatError when "id", "content" or
    // "timestamp" is no text (or no readable time), or a flag or optional text has a
    // wrong type; an unknown "type" reads as user, absent or null flags as false. A
    // message stored without a known "kind" (written before kinds were) gets the kind
    // its other fields tell. "pending_request_id" is written only while it is set.
    static ChatMessage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // A conversation's stored text: a JSON array, oldest message first.
    static QByteArray listToJson(const QList<ChatMessage> &messages);
    // Raises FormatError when the text is no JSON array or one message does not read.
    static QList<ChatMessage> listFromJson(const QByteArray &text);

    static QString typeName(MessageType type);
    // "user", "ai" or "system"; anything else is user.
    static MessageType typeFromName(const QString &name);

    bool operator==(const ChatMessage &) const = default;

private:
    OrderedMembers members() const;
};

Q_DECLARE_METATYPE(ChatMessage)
