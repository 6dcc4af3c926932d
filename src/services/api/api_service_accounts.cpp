// The session's backend calls: login, registration, profile and credit balance.
#include "services/api/api_service.h"

#include "utils/api_response_handler.h"
#include "utils/api_token_manager.h"
#include "utils/app_logger.h"
#include "utils/credential_store.h"
#include "utils/error_classifier.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sends only "X-API-TOKEN" with the fresh API token and no "Authorization", so send treats a 401
// here as the session's refusal only if this token equals the session token in memory.
HttpHeaders freshTokenHeaders(const QString &apiToken)
{
    return ApiService::tokenOnlyHeaders(apiToken);
}

QByteArray jsonBody(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// "access_token", else "token"; none when neither is a non-empty text.
std::optional<QString> sessionTokenOf(const QJsonObject &data)
{
    // "access_token" is tried first and an empty text is skipped: {"access_token": "", "token":
    // "abc"} yields "abc".
    for (const char *key : {"access_token", "token"}) {
        const QJsonValue value = data.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// Only a JSON boolean true counts; the text "true" or the number 1 gives false.
bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }

// The fresh API token a login or registration starts with. A keyring or transport
// failure passes on as it is; a token reply that cannot be read is a network failure
// (a proxy's page, a cut body); a refusal is the server's. Neither is ever blamed on
// the user's credentials.
QCoro::Task<QString> freshApiToken(HttpSender &http)
{
    bool unreadable = false;
    try {
        // Returns at once when a token arrives; the lines after the try block run only when an
        // exception was caught and not rethrown.
        co_return co_await ApiTokenManager::getValidToken(http);
    } catch (const CredentialStoreError &) {
        throw;
    } catch (const std::exception &e) {
        const ErrorKind kind = errorKind(e);
        // Transport failures keep their own type and kind, so callers still see Unreachable,
        // Connection, Timeout or NotSent.
        if (kind == ErrorKind::Unreachable || kind == ErrorKind::Connection || kind == ErrorKind::Timeout ||
            kind == ErrorKind::NotSent)
            throw;
        unreadable = kind == ErrorKind::Format;
    }
    // A Format failure becomes "errorNetwork"; any other kind (a refusal, a server error) becomes
    // "errorServer".
    if (unreadable)
        throw GeneralError(QStringLiteral("errorNetwork"), ErrorKind::Network);
    throw GeneralError(QStringLiteral("errorServer"), ErrorKind::Server);
}

// Statuses with which the server refuses the credentials themselves; any other failed
// reply is the server's.
bool refusesCredentials(int status)
{
    // 200 is listed because a 200 whose "status" is not true is a refusal of the credentials. A
    // 500 maps to "errorServer", a 422 to the server's message.
    return status == 200 || status == 400 || status == 401 || status == 403 || status == 422;
}

} // namespace

QCoro::Task<QJsonObject> ApiService::login(QString email, QString password)
{
    try {
        // The stored API token is cleared before freshApiToken asks for one.
        co_await ApiTokenManager::clearToken();
        const QString apiToken = co_await freshApiToken(*this);
        const QJsonObject body{{QStringLiteral("email"), email},
                               {QStringLiteral("password"), password},
                               {QStringLiteral("store_id"), QStringLiteral("1")}};
        HttpRequest request{.method = "POST",
                            .url = url(QStringLiteral("/auth/login")),
                            .headers = freshTokenHeaders(apiToken),
                            .body = jsonBody(body)};
        const HttpReply reply = co_await send(std::move(request));

        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonObject decoded = document.object();
        // Success needs both a 200 and a boolean "status" true in the reply.
        if (reply.statusCode == 200 && isTrue(decoded.value(QStringLiteral("status")))) {
            QJsonObject data = decoded.value(QStringLiteral("data")).toObject();
            // Without a usable token the data is still returned, but no session is set or saved.
            if (const auto token = sessionTokenOf(data)) {
                setSessionToken(*token);
                co_await ApiTokenManager::saveToken(*token);
            }
            const QJsonValue user = data.value(QStringLiteral("user"));
            // "integral" is added as 0 only when "user" is an object lacking it; an existing
            // value, even null, is left alone.
            if (user.isObject() && !user.toObject().contains(QStringLiteral("integral"))) {
                QJsonObject withIntegral = user.toObject();
                withIntegral.insert(QStringLiteral("integral"), 0);
                data.insert(QStringLiteral("user"), withIntegral);
            }
            co_return data;
        }
        // A reply that is no envelope (an HTML page, an empty or cut body) or an error
        // status of the server says nothing about the password.
        if (!document.isObject()) {
            AppLogger::error(QStringLiteral("登录失败: ") + QStringLiteral("HTTP %1, no JSON reply").arg(reply.statusCode));
            // Reached for any status, a 500 HTML page included, as long as the body is no JSON
            // object.
            throw GeneralError(QStringLiteral("errorNetwork"), ErrorKind::Network);
        }
        const QJsonValue message = decoded.value(QStringLiteral("message"));
        const QString text = message.isString() ? message.toString() : QStringLiteral("登录失败");
        AppLogger::error(QStringLiteral("登录失败: ") + text);
        // Too many failed logins: the server's words say how long to wait, and the
        // password may well be right.
        if (reply.statusCode == 429 && message.isString() && !text.trimmed().isEmpty())
            throw GeneralError(text, ErrorKind::Rejected);
        if (!refusesCredentials(reply.statusCode))
            throw GeneralError(QStringLiteral("errorServer"), ErrorKind::Server);
        // The user sees the server's message, or "登录失败" when it sent none.
        throw GeneralError(text);
    } catch (const std::exception &e) {
        // Every failure, including the GeneralErrors thrown above, is logged and rethrown
        // unchanged.
        AppLogger::error(QStringLiteral("登录异常"), errorText(e));
        throw;
    }
}

QCoro::Task<QJsonObject> ApiService::registerUser(QString name, QString email, QString password,
                                                  std::optional<QString> phoneNumber)
{
    try {
        co_await ApiTokenManager::clearToken();
        const QString apiToken = co_await freshApiToken(*this);
        QJsonObject body{{QStringLiteral("name"), name},
                         {QStringLiteral("email"), email},
                         {QStringLiteral("password"), password},
                         {QStringLiteral("store_id"), QStringLiteral("1")},
                         {QStringLiteral("avatar"), QStringLiteral("appicon_1738392458.png")}};
        // An empty phone number is treated like none and left out of the body.
        if (phoneNumber && !phoneNumber->isEmpty())
            body.insert(QStringLiteral("phone_number"), *phoneNumber);
        HttpRequest request{.method = "POST",
                            .url = url(QStringLiteral("/auth/register")),
                            .headers = freshTokenHeaders(apiToken),
                            .body = jsonBody(body)};
        const HttpReply reply = co_await send(std::move(request));

        // The whole handled reply is returned; the session is set only when it is a 200 with
        // "status" true and a token in "data".
        QJsonObject result = ApiResponseHandler::handleResponse(reply, QStringLiteral("Register"));
        if (reply.statusCode == 200 && isTrue(result.value(QStringLiteral("status")))) {
            if (const auto token = sessionTokenOf(result.value(QStringLiteral("data")).toObject())) {
                setSessionToken(*token);
                co_await ApiTokenManager::saveToken(*token);
            }
        }
        co_return result;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Register error"), errorText(e));
        // Which failures count as a lost connection is decided by ErrorClassifier; those become
        // "errorNetwork", anything else passes on as it is.
        if (ErrorClassifier::isConnectionFailure(e))
            throw GeneralError(QStringLiteral("errorNetwork"), ErrorKind::Network);
        throw;
    }
}

QCoro::Task<std::optional<QJsonObject>> ApiService::getUserProfile()
{
    // Refused and Failed both become none, so callers of this form cannot tell a logged-out user
    // from a failed request.
    const ProfileAnswer answer = co_await fetchUserProfile();
    if (answer.outcome == ProfileAnswer::Outcome::Found)
        co_return answer.profile;
    co_return std::nullopt;
}

QCoro::Task<ApiService::ProfileAnswer> ApiService::fetchUserProfile()
{
    using Outcome = ProfileAnswer::Outcome;
    try {
        // A saved token is required even when one is already in memory; without it the answer is
        // Refused.
        const std::optional<QString> saved = co_await ApiTokenManager::getToken();
        if (!saved)
            co_return ProfileAnswer{Outcome::Refused, {}};
        // A token already in memory is kept; the saved one is adopted only when memory holds none.
        if (!_token)
            setSessionToken(*saved);
        HttpRequest request{.method = "GET", .url = url(QStringLiteral("/user/profile")), .headers = _headers()};
        const HttpReply reply = co_await send(std::move(request));
        // send has already started the session-expiry handling for this 401, since the headers
        // carry the session.
        if (reply.statusCode == 401)
            co_return ProfileAnswer{Outcome::Refused, {}};
        QJsonObject profile = ApiResponseHandler::handleResponse(reply, QStringLiteral("获取用户资料"));
        if (!profile.contains(QStringLiteral("integral")))
            profile.insert(QStringLiteral("integral"), 0);
        co_return ProfileAnswer{Outcome::Found, profile};
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取用户资料时出错"), errorText(e));
        // Only an Unauthorized failure means Refused; every other failure, transport or format, is
        // Failed.
        if (errorKind(e) == ErrorKind::Unauthorized)
            co_return ProfileAnswer{Outcome::Refused, {}};
    }
    co_return ProfileAnswer{Outcome::Failed, {}};
}

QCoro::Task<QJsonObject> ApiService::refreshIntegral()
{
    try {
        HttpRequest request{.method = "GET",
                            .url = url(QStringLiteral("/bazi/integral")),
                            .headers = _headers(),
                            .timeout = integralTimeout};
        HttpReply reply;
        try {
            // A timeout is caught before the outer handler and replaced with its own text; the
            // outer handler then wraps that text again with the "刷新积分请求失败: " prefix.
            reply = co_await send(std::move(request));
        } catch (const RequestTimeout &) {
            AppLogger::error(QStringLiteral("刷新积分请求超时"));
            throw GeneralError(QStringLiteral("刷新积分请求超时"));
        }
        const QJsonObject decoded = QJsonDocument::fromJson(reply.body).object();
        const QJsonValue code = decoded.value(QStringLiteral("code"));
        // Either success marker is enough: {"code": 0, "data": 120} passes without any "status".
        const bool ok = isTrue(decoded.value(QStringLiteral("status"))) || (code.isDouble() && code.toDouble() == 0);
        if (reply.statusCode == 200 && ok) {
            const QJsonValue data = decoded.value(QStringLiteral("data"));
            if (data.isObject())
                co_return data.toObject();
            // A whole number in "data" is wrapped: 120 gives {"integral": 120}; 12.5 is not whole
            // and falls through to a top-level "integral".
            if (data.isDouble() && data.toDouble() == double(data.toInteger()))
                co_return QJsonObject{{QStringLiteral("integral"), data}};
            if (decoded.contains(QStringLiteral("integral")))
                co_return QJsonObject{{QStringLiteral("integral"), decoded.value(QStringLiteral("integral"))}};
            AppLogger::error(QStringLiteral("刷新积分成功，但未找到积分数据"));
            throw GeneralError(QStringLiteral("无法获取积分数据：响应格式不正确"));
        }
        const QJsonValue message = decoded.value(QStringLiteral("message"));
        const QString text = QStringLiteral("刷新积分失败: ") +
                             (message.isString() ? message.toString() : QStringLiteral("未知错误"));
        AppLogger::error(text);
        throw GeneralError(text);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("刷新积分异常"), errorText(e));
        // Every failure, those thrown in this block included, is rewrapped with the prefix while
        // keeping the cause's kind.
        throw GeneralError(QStringLiteral("刷新积分请求失败: ") + errorText(e), errorKind(e));
    }
}
