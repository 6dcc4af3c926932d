/*
 * Serves one chat-completions route guarded by the chat key. It checks the JSON body, takes the
 * content of the last user message as the prompt, has ThinkingWriter write the answer, and wraps
 * that answer in a chat.completion object. Every validation failure returns 400 through error(),
 * which puts message and code under an "error" key. No conversation state is kept: each call is
 * answered from its own body alone.
 */
#include "chat/chat_routes.h"

#include "chat/thinking_writer.h"
#include "core/random_token.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

void ChatRoutes::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/v1/chat/completions"), Access::ChatKey,
               [](const ApiRequest &r, const RequestContext &) { return complete(r); });
}

ApiReply ChatRoutes::error(int status, const QString &message, const QString &code)
{
    return ApiReply::json(
        status, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message},
                                                                  {QStringLiteral("code"), code}}}});
}

ApiReply ChatRoutes::complete(const ApiRequest &request)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    // A body that does not parse, or parses to an array or a scalar, is rejected before any field
    // is read.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return error(400, QStringLiteral("The request body must be a JSON object"),
                     QStringLiteral("invalid_request_error"));
    const QJsonObject body = doc.object();
    // Only a true "stream" flag is refused; a missing or non-boolean value reads as false.
    if (body.value(QStringLiteral("stream")).toBool())
        return error(400, QStringLiteral("Streaming is not supported"),
                     QStringLiteral("invalid_request_error"));
    const QJsonValue messages = body.value(QStringLiteral("messages"));
    if (!messages.isArray() || messages.toArray().isEmpty())
        return error(400, QStringLiteral("messages must be a non-empty array"),
                     QStringLiteral("invalid_request_error"));

    QString prompt;
    // Every message must be an object with string content. Only the role "user" feeds the prompt,
    // and each later user message overwrites the earlier one, so the last one wins. System and
    // assistant messages are checked and then ignored.
    for (const QJsonValue &m : messages.toArray()) {
        const QJsonObject message = m.toObject();
        if (!m.isObject() || !message.value(QStringLiteral("content")).isString())
            return error(400, QStringLiteral("Each message needs a text content"),
                         QStringLiteral("invalid_request_error"));
        if (message.value(QStringLiteral("role")).toString() == QLatin1String("user"))
            prompt = message.value(QStringLiteral("content")).toString();
    }
    // Also catches a conversation with no user message at all, since the prompt then stays empty.
    if (prompt.trimmed().isEmpty())
        return error(400, QStringLiteral("No user message with content"),
                     QStringLiteral("invalid_request_error"));

    const QString content = ThinkingWriter::write(prompt);
    // The model name is echoed back, with "lite" used when the field is absent or not a string.
    const QString model = body.value(QStringLiteral("model")).toString(QStringLiteral("lite"));
    // Token counts are estimated as half the character count plus one. For example, a 9-character
    // prompt gives 9/2 + 1 = 5. total_tokens is the sum of both counts.
    const int promptTokens = int(prompt.size() / 2 + 1);
    const int completionTokens = int(content.size() / 2 + 1);
    return ApiReply::json(
        200, QJsonObject{
                 {QStringLiteral("id"), QStringLiteral("chatcmpl-") + RandomToken::hex(12)},
                 {QStringLiteral("object"), QStringLiteral("chat.completion")},
                 {QStringLiteral("created"), QDateTime::currentSecsSinceEpoch()},
                 {QStringLiteral("model"), model},
                 {QStringLiteral("choices"),
                  QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                         {QStringLiteral("message"),
                                          QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                      {QStringLiteral("content"), content}}},
                                         {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}},
                 {QStringLiteral("usage"),
                  QJsonObject{{QStringLiteral("prompt_tokens"), promptTokens},
                              {QStringLiteral("completion_tokens"), completionTokens},
                              {QStringLiteral("total_tokens"), promptTokens + completionTokens}}},
             });
}
