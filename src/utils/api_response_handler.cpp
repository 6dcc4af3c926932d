/*
 * Decodes a backend reply's JSON envelope and either returns its payload or raises a GeneralError
 * carrying an error key, whose kind comes from ErrorClassifier. A 200 reply is judged by the
 * envelope's own status or code; any other status picks a key by its status code, and a 401 also
 * starts the session's end in the background. Server messages become keys through an exact-match
 * table, and CreditRules is asked about credits refusals before that table is used.
 */
#include "utils/api_response_handler.h"

#include "utils/api_token_manager.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/error_classifier.h"
#include "utils/http_types.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

namespace {
// The fallback when the envelope has no "message"; it is then mapped like any server text, so it
// ends up raised as "message:" followed by this text.
const QString kUnknownError = QStringLiteral("未知错误");
const QString kCreditsKey = QStringLiteral("errorInsufficientCredits");

// A 403 here may be any refusal, so only the reply's own words say "credits".
bool refused(int status, const QJsonObject &envelope)
{
    return CreditRules::isRefusal(status, envelope, CreditRules::Endpoint::other);
}

// "message" as text: "未知错误" when absent or null; any other type is a failure of its own.
QString envelopeMessage(const QJsonObject &envelope)
{
    const QJsonValue message = envelope.value(QStringLiteral("message"));
    if (message.isUndefined() || message.isNull())
        return kUnknownError;
    if (!message.isString())
        throw FormatError(QStringLiteral("\"message\" is not a text"));
    return message.toString();
}

bool isSuccess(const QJsonObject &envelope)
{
    // Either marker counts: {"status":true} or a numeric code of 0 succeeds, while {"code":"0"}
    // fails because a text code is not a number.
    if (envelope.value(QStringLiteral("status")) == QJsonValue(true))
        return true;
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0;
}

// The key (or mapped message) as raised, with the kind it stands for.
[[noreturn]] void raiseKey(const QString &key)
{
    throw GeneralError(key, ErrorClassifier::kindOfKey(key));
}
} // namespace

// Built once on first use and kept for the process; the language variants of one server message
// share a key, and lookups walk the table from the top.
const QList<QPair<QString, QString>> &ApiResponseHandler::_errorMessages()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("This email has already been registered"), QStringLiteral("errorEmailExists")},
        {QStringLiteral("该邮箱已被注册"), QStringLiteral("errorEmailExists")},
        {QStringLiteral("該郵箱已被註冊"), QStringLiteral("errorEmailExists")},
        {QStringLiteral("Email already registered"), QStringLiteral("errorEmailExists")},
        {QStringLiteral("Invalid phone number format"), QStringLiteral("errorPhoneFormat")},
        {QStringLiteral("手机号格式无效"), QStringLiteral("errorPhoneFormat")},
        {QStringLiteral("手機號格式無效"), QStringLiteral("errorPhoneFormat")},
        {QStringLiteral("The phone number format is invalid"), QStringLiteral("errorPhoneFormat")},
        {QStringLiteral("Store not found"), QStringLiteral("errorNotFound")},
        {QStringLiteral("商店不存在"), QStringLiteral("errorNotFound")},
        {QStringLiteral("商店不存在_tc"), QStringLiteral("errorNotFound")},
        {QStringLiteral("Authentication failed"), QStringLiteral("errorUnauthorized")},
        {QStringLiteral("认证失败"), QStringLiteral("errorUnauthorized")},
        {QStringLiteral("認證失敗"), QStringLiteral("errorUnauthorized")},
        {QStringLiteral("Network error"), QStringLiteral("errorNetwork")},
        {QStringLiteral("网络错误"), QStringLiteral("errorNetwork")},
        {QStringLiteral("網絡錯誤"), QStringLiteral("errorNetwork")},
        {QStringLiteral("Server error"), QStringLiteral("errorServer")},
        {QStringLiteral("服务器错误"), QStringLiteral("errorServer")},
        {QStringLiteral("服務器錯誤"), QStringLiteral("errorServer")},
        {QStringLiteral("Failed to get token"), QStringLiteral("errorToken")},
        {QStringLiteral("获取令牌失败"), QStringLiteral("errorToken")},
        {QStringLiteral("獲取令牌失敗"), QStringLiteral("errorToken")},
        {QStringLiteral("Token无效或已过期"), QStringLiteral("errorTokenExpired")},
        {QStringLiteral("Token無效或已過期"), QStringLiteral("errorTokenExpired")},
        {QStringLiteral("Token is invalid or expired"), QStringLiteral("errorTokenExpired")},
        {QStringLiteral("Token不能为空"), QStringLiteral("errorTokenRequired")},
        {QStringLiteral("Token不能為空"), QStringLiteral("errorTokenRequired")},
        {QStringLiteral("Token cannot be empty"), QStringLiteral("errorTokenRequired")},
        {QStringLiteral("积分不足"), QStringLiteral("errorInsufficientCredits")},
        {QStringLiteral("積分不足"), QStringLiteral("errorInsufficientCredits")},
        {QStringLiteral("Insufficient credits"), QStringLiteral("errorInsufficientCredits")},
    };
    return table;
}

QString ApiResponseHandler::_mapErrorMessage(const QString &message)
{
    for (const auto &[serverMessage, key] : _errorMessages()) {
        if (serverMessage == message)
            return key;
    }
    // An unknown text is kept but prefixed, e.g. "Quota exceeded" becomes "message:Quota
    // exceeded", so it cannot be mistaken for a key.
    return QStringLiteral("message:") + message;
}

QJsonObject ApiResponseHandler::handleResponse(const HttpReply &reply, const QString &label)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    // Checked before the status code, so a body that is not a JSON object raises errorNetwork for
    // every status, 401 included, and no session handling starts.
    if (!doc.isObject()) {
        const QString why = parseError.error != QJsonParseError::NoError
                                ? QStringLiteral("FormatException: ") + parseError.errorString()
                                : QStringLiteral("FormatException: the reply is not a JSON object");
        AppLogger::error(QStringLiteral("[%1] %1 失败: 无效的JSON响应").arg(label), why);
        raiseKey(QStringLiteral("errorNetwork"));
    }
    const QJsonObject envelope = doc.object();

    if (reply.statusCode == 200) {
        if (isSuccess(envelope)) {
            const QJsonValue data = envelope.value(QStringLiteral("data"));
            // An envelope whose "data" is missing, null, a list or a number is handed back whole,
            // e.g. {"code":0,"data":[1]} returns the envelope itself.
            return data.isObject() ? data.toObject() : envelope;
        }
        const QString message = envelopeMessage(envelope);
        // A credits refusal wins over the message table, so the credits key is raised even when
        // the server's text is unmapped.
        const QString mapped = refused(200, envelope) ? kCreditsKey : _mapErrorMessage(message);
        AppLogger::error(QStringLiteral("[%1] 错误: %2").arg(label, mapped));
        raiseKey(mapped);
    }

    // Read before the switch, so a "message" of the wrong type raises FormatError for any status,
    // before a 401 could start the session's end.
    const QString message = envelopeMessage(envelope);
    AppLogger::error(QLatin1Char('[') + label + QStringLiteral("] HTTP错误 ") +
                     QString::number(reply.statusCode) + QStringLiteral(": ") + message);
    // Every branch raises through a noreturn helper, so no case falls into the next and the
    // function never reaches its end without throwing.
    switch (reply.statusCode) {
    case 401:
        // Started without waiting: the caller gets errorTokenExpired at once, while the token is
        // cleared and the expiry is announced later.
        spawn(_handleTokenExpired(message), QStringLiteral("会话过期处理失败"));
        raiseKey(QStringLiteral("errorTokenExpired"));
    case 402:
        raiseKey(QStringLiteral("errorServer"));
    case 403:
        // Unlike 402 or 404, a 403 keeps the server's words, mapped through the table, unless
        // CreditRules reads it as a credits refusal.
        raiseKey(refused(403, envelope) ? kCreditsKey : _mapErrorMessage(message));
    case 404:
        raiseKey(QStringLiteral("errorNotFound"));
    case 422:
        // Input refusals carry the server's own message through the table, so e.g. "Invalid phone
        // number format" arrives as errorPhoneFormat.
        raiseKey(_mapErrorMessage(message));
    default:
        raiseKey(QStringLiteral("errorServer"));
    }
}

// The message is taken by value, so it stays alive in the coroutine frame across the awaits below.
QCoro::Task<> ApiResponseHandler::_handleTokenExpired(QString message)
{
    // Requests failing together, or one reply seen by the client and by this handler,
    // end the session once.
    if (!SessionEvents::instance().claimExpiry())
        co_return;
    // The session's running work ends on the next turn of the event loop: the reply that
    // brought the 401 may still be handled by a flow that belongs to it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { endSessionWork(); });
    try {
        co_await ApiTokenManager::clearToken();
    } catch (const std::exception &) {
        // Already logged; the session is over either way, so the user is still offered a new login.
    }
    // The shell shows the session-expired dialog and leads to the login page.
    Q_EMIT SessionEvents::instance().sessionExpired(message);
}
