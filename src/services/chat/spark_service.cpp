/*
 * Sends one prompt to the chat-completion service and returns the generated text. sendMessage
 * builds the request with the key from the current settings, sends it through sendWithin under an
 * overall time limit and reads the content from the reply, turning a non-200 status into a
 * readable error. Every failure passes through finalError after the key has been masked from its
 * cause.
 */
#include "services/chat/spark_service.h"

#include "config/app_settings.h"
#include "services/api/api_exception.h"
#include "services/api/api_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/ordered_json.h"
#include "utils/owned_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

namespace {

const QString kInsufficient = QStringLiteral(
    "Insufficient account credits or service not authorized, please contact administrator to recharge or "
    "activate the service");
// The readable error's verdict on a refused account, which names no marker itself.
const QString kServiceCredits = QStringLiteral("账户积分不足或未开通服务权限，请联系管理员充值或开通相应服务");
const QString kTimedOut = QStringLiteral("Request timeout, please check your network connection or try again later");

// The key, and each of its two halves on its own, as they may turn up in a text.
QStringList keySpellings(const QString &key)
{
    if (key.isEmpty())
        return {};
    // For "abcdefgh:ijklmnop" the list holds the whole key and both eight-character halves; a key
    // without a colon yields only itself, since its one part equals the key, and an empty key
    // yields nothing.
    QStringList spellings{key};
    for (const QString &part : key.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Short pieces would mask ordinary words.
        if (part.size() >= 8 && part != key)
            spellings << part;
    }
    return spellings;
}

QString withoutKey(QString text, const QString &key)
{
    for (const QString &spelling : keySpellings(key))
        text.replace(spelling, QStringLiteral("***"));
    return text;
}

QJsonDocument parseJson(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("reply is not JSON: %1 at offset %2")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
    return doc;
}

// "choices"[0]."message"."content": none when a step is missing (or null, or the list
// is empty); a step of the wrong type throws.
std::optional<QString> contentOf(const QJsonObject &reply)
{
    // Missing or null gives none; a present value of another type throws, so a malformed reply is
    // told apart from an empty one.
    const auto step = [](const QJsonValue &value, const char *name) -> std::optional<QJsonObject> {
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject())
            throw FormatError(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(name)));
        return value.toObject();
    };
    const QJsonValue choices = reply.value(QStringLiteral("choices"));
    if (choices.isUndefined() || choices.isNull())
        return std::nullopt;
    if (!choices.isArray())
        throw FormatError(QStringLiteral("\"choices\" is not an array"));
    if (choices.toArray().isEmpty())
        return std::nullopt;
    const auto choice = step(choices.toArray().first(), "choices[0]");
    if (!choice)
        return std::nullopt;
    const auto message = step(choice->value(QStringLiteral("message")), "message");
    if (!message)
        return std::nullopt;
    const QJsonValue content = message->value(QStringLiteral("content"));
    if (content.isUndefined() || content.isNull())
        return std::nullopt;
    if (!content.isString())
        throw FormatError(QStringLiteral("\"content\" is not a text"));
    return content.toString();
}

QByteArray jsonValue(const QJsonValue &value)
{
    // A lone value is wrapped in an array so Qt's document writer accepts it, then the brackets
    // are cut off: "lite" gives the quoted text "lite".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A JSON value as a reader sees it: texts as written, whole numbers without a fraction.
QString plainText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A whole number loses its fraction, 3.0 reads "3"; for 2.5 the integer read does not
        // equal the double, so it stays "2.5".
        const qint64 whole = value.toInteger();
        return double(whole) == d ? QString::number(whole) : QString::number(d);
    }
    return QString::fromUtf8(jsonValue(value));
}

QString readContent(const HttpReply &reply)
{
    // A body that is not JSON or not an object throws before the try below; only failures while
    // extracting the content become the extraction error, and a missing content ends in the
    // empty-content error.
    const QJsonDocument doc = parseJson(reply.body);
    if (!doc.isObject())
        throw FormatError(QStringLiteral("reply is not a JSON object"));
    const QJsonObject body = doc.object();
    QString content;
    try {
        if (const auto found = contentOf(body)) {
            content = *found;
        } else {
            AppLogger::error(QStringLiteral("响应中没有找到有效的回复内容"));
        }
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("提取回复内容失败"), errorText(e));
        throw GeneralError(QStringLiteral("提取回复内容失败: ") + errorText(e));
    }
    if (SparkService::_containsGarbledText(content)) {
        AppLogger::warning(QStringLiteral("检测到可能的乱码，尝试其他解码方式"));
        content = SparkService::_tryDifferentDecodings(body);
    }
    if (content.isEmpty()) {
        AppLogger::warning(QStringLiteral("回复内容为空"));
        throw GeneralError(QStringLiteral("API返回的回复内容为空"));
    }
    return content;
}

// Sends within `limit` in all, however slowly the answer trickles in (the transfer
// timeout only catches silence). The call belongs to a stand-in object that dies with
// the owner, or when the time is up.
QCoro::Task<HttpReply> sendWithin(HttpRequest request, QObject *owner, Timing::Ms limit)
{
    const QPointer<QObject> ownerAlive = owner;
    const QUrl url = request.url;
    // The request is owned by `stand`, a child of the owner, so the owner's destruction deletes it
    // and ends the call; the timer deletes the same object when the limit passes.
    QPointer<QObject> stand = new QObject(owner);
    // The guard deletes `stand` on every exit; once the timer or the owner has deleted it the
    // QPointer is null and the delete does nothing.
    const auto cleanup = qScopeGuard([stand] { delete stand.data(); });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut, stand] {
        timedOut = true;
        delete stand.data();
    });
    // The scaled limit is kept at 1 ms or more, as the transfer timeout is in sendMessage.
    timer.start(std::max(Timing::scaledMs(limit), 1));
    try {
        co_return co_await ApiService::instance().send(std::move(request), stand.data());
    } catch (const OwnerGone &) {
        // OwnerGone is rethrown when the timer has not fired, or when an owner was given and is
        // gone; only a time-up with the owner alive, or with no owner, becomes RequestTimeout.
        if (!timedOut || (owner && !ownerAlive))
            throw;
    }
    throw RequestTimeout(QStringLiteral("time limit passed"), url);
}

// Checks run in order: a refused kind or a marker in the cause gives the credits text, then a
// Timeout kind or "timeout" in the cause gives the timeout text, so a cause holding both "11200"
// and "timeout" is reported as refused.
GeneralError finalError(ErrorKind kind, const QString &cause)
{
    // The service's own account, not the user's credits with the backend.
    if (kind == ErrorKind::ServiceRefused)
        return GeneralError(kInsufficient, ErrorKind::ServiceRefused);
    for (const char *marker : {"AppIdNoAuthError", "tokens.total", "11200"}) {
        if (cause.contains(QLatin1String(marker)))
            return GeneralError(kInsufficient, ErrorKind::ServiceRefused);
    }
    if (kind == ErrorKind::Timeout || cause.contains(QLatin1String("timeout")))
        return GeneralError(kTimedOut, ErrorKind::Timeout);
    return GeneralError(QStringLiteral("Failed to send message to ") + SparkService::modelName +
                            QStringLiteral(" model: ") + cause,
                        kind);
}

} // namespace

SparkService &SparkService::instance()
{
    static SparkService service;
    return service;
}

// The model name goes through jsonValue so it is quoted and escaped; the rest are fixed literals,
// giving model, messages, temperature, top_k, max_tokens and stream in that order.
QByteArray SparkService::requestBody(const QString &prompt)
{
    // Written member by member: QJsonObject would sort the keys.
    const QByteArray message =
        orderedJsonObject({{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}});
    return "{\"model\":" + jsonValue(modelName) + ",\"messages\":[" + message +
           "],\"temperature\":0.5,\"top_k\":4,\"max_tokens\":4096,\"stream\":false}";
}

QCoro::Task<QString> SparkService::sendMessage(QString prompt, QObject *owner)
{
    AppLogger::info(QStringLiteral("发送消息到Spark模型 - 开始"));
    const AppSettings *settings = AppContext::current().settings;
    // Without settings the request is built with an empty key and an empty URL; each spelling of
    // the key is handed to the logger's secret list before the request is built.
    const QString key = settings ? settings->chatApiKey : QString();
    for (const QString &spelling : keySpellings(key))
        AppLogger::addSecret(spelling);

    try {
        HttpRequest request{
            .method = "POST",
            .url = settings ? settings->chatEndpoint : QUrl(),
            .headers = {{"Content-Type", "application/json"},
                        {"Authorization", "Bearer " + key.toUtf8()},
                        {"Accept", "application/json; charset=utf-8"}},
            .body = requestBody(prompt),
            // A scale of zero must not turn the limit off (0 means none to the network layer).
            .timeout = std::max(Timing::scaled(requestLimit), Timing::Ms{1}),
            .maxReplyBytes = maxReplyBytes,
        };
        const HttpReply reply = co_await sendWithin(std::move(request), owner, requestLimit);
        // Any status other than 200 is an error, other 2xx codes included, and the body is read as
        // the service's error object.
        if (reply.statusCode != 200) {
            AppLogger::error(QStringLiteral("HTTP请求失败，状态码: %1").arg(reply.statusCode));
            const QString readable = _getReadableErrorMessage(reply.body);
            throw GeneralError(QStringLiteral("API请求失败: ") + readable,
                               readable == kServiceCredits ? ErrorKind::ServiceRefused : ErrorKind::Unknown);
        }
        const QString content = readContent(reply);
        AppLogger::info(QStringLiteral("发送消息到Spark模型 - 完成"));
        co_return content;
    } catch (const std::exception &e) {
        // The service may echo what it was sent; the key stays out of every text.
        const QString cause = withoutKey(errorText(e), key);
        AppLogger::error(QStringLiteral("发送消息到lite模型失败"), cause);
        // The kind travels with the masked cause so finalError can choose the final text; every
        // std::exception caught here leaves as GeneralError.
        throw finalError(errorKind(e), cause);
    }
}

bool SparkService::_containsGarbledText(const QString &text)
{
    qsizetype odd = 0;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isLetterOrNumber(c) && !QChar::isPunct(c) && !QChar::isSpace(c))
            ++odd;
    }
    // The comparison is in integers: for 10 UTF-16 units, 3 odd code points give 30, not above 30,
    // so false, while 4 give 40, so true. An empty text gives false.
    return odd * 10 > text.size() * 3;
}

QString SparkService::_tryDifferentDecodings(const QJsonObject &reply)
{
    QString asRead;
    // The text is written into a one-element JSON array and read back; if the result is not an
    // array holding a string, the error is logged and the content as first read is returned.
    try {
        asRead = contentOf(reply).value_or(QString());
        const QByteArray encoded = QJsonDocument(QJsonArray{asRead}).toJson(QJsonDocument::Compact);
        const QJsonDocument again = parseJson(encoded);
        if (!again.isArray() || !again.array().first().isString())
            throw FormatError(QStringLiteral("content did not survive a JSON round trip"));
        return again.array().first().toString();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("尝试不同解码方式失败"), errorText(e));
    }
    return asRead;
}

QString SparkService::_getReadableErrorMessage(const QByteArray &body)
{
    QJsonDocument doc;
    try {
        doc = parseJson(body);
    } catch (const std::exception &e) {
        return QStringLiteral("解析错误信息失败: ") + errorText(e);
    }
    // A body that is JSON but not an object, or whose error member is missing or has no message,
    // falls through to the unknown-error text with the whole body compacted.
    const QJsonValue error = doc.isObject() ? doc.object().value(QStringLiteral("error")) : QJsonValue();
    if (error.isObject() && error.toObject().contains(QStringLiteral("message"))) {
        const QJsonObject e = error.toObject();
        const QString message = plainText(e.value(QStringLiteral("message")));
        const QJsonValue codeValue = e.value(QStringLiteral("code"));
        const QString code = codeValue.isUndefined() ? QString() : plainText(codeValue);
        // The code counts only as the string "11200"; a numeric 11200 falls through to the general
        // error text unless the message itself names a marker.
        if ((codeValue.isString() && code == QLatin1String("11200")) ||
            message.contains(QLatin1String("AppIdNoAuthError")) || message.contains(QLatin1String("tokens.total")))
            return kServiceCredits;
        return QStringLiteral("错误: ") + message + QStringLiteral(" (代码: ") + code + QLatin1Char(')');
    }
    return QStringLiteral("未知错误: ") + QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}
