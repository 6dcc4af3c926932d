/*
 * Keeps the session token in the installed credential store and obtains the backend's short-lived
 * API token, signing each token request with an MD5 of the current time plus a configured suffix.
 * getValidToken fetches a token, checks its envelope, and caches it with its expiry in a
 * process-wide slot that getSyncToken reads without any request. Storage calls log their failures;
 * getToken swallows them, while saveToken and clearToken rethrow.
 */
#include "utils/api_token_manager.h"

#include "config/api_config.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/credential_store.h"
#include "utils/http_types.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Token and expiry live in one value, so they are only ever replaced together.
struct CachedApiToken
{
    QString token;
    QDateTime expiry;
};
// Empty until the first complete getValidToken; only resetForTests empties it again.
std::optional<CachedApiToken> g_cache;

CredentialStore &credentials()
{
    // A missing context trips the assertion in AppContext::current; a context without a store
    // raises CredentialStoreError instead.
    CredentialStore *store = AppContext::current().credentials;
    if (!store)
        throw CredentialStoreError(QStringLiteral("no credential store installed"),
                                   QStringLiteral("The protected credential storage is not available."),
                                   true);
    return *store;
}

qint64 nowMs()
{
    const Clock *clock = AppContext::current().clock;
    // The installed clock wins, so tests can fix the timestamp that gets signed.
    return clock ? clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime now() { return AppContext::now(); }

// "2025-03-07T10:00:00Z", "2025-03-07T10:00:00.123+08:00" or "2025-03-07 10:00:00";
// without a zone the time is local.
std::optional<QDateTime> parseExpiry(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    // A space at index 10 separates date and time in the local form; turning it into 'T' lets ISO
    // parsing read "2025-03-07 10:00:00" as "2025-03-07T10:00:00".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString messageText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined())
        return QStringLiteral("null");
    // A bare scalar cannot form a QJsonDocument, so the value is wrapped in a one-element array
    // and the brackets are cut off: 42 serialises as "[42]" and becomes "42", and null becomes
    // "null".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Logs before raising, so the failure is recorded even when a caller discards it.
[[noreturn]] void fail(const QString &message, ErrorKind kind = ErrorKind::Unknown)
{
    AppLogger::error(message);
    throw GeneralError(message, kind);
}
} // namespace

QCoro::Task<std::optional<QString>> ApiTokenManager::getToken()
{
    try {
        // credentials() runs inside the try, so a missing store also ends as none.
        co_return co_await credentials().read(storageKey);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取API令牌时出错"), errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> ApiTokenManager::saveToken(QString token)
{
    // Registered before the write, so the token is masked in every later log line, including the
    // one for a failed write.
    AppLogger::addSecret(token);
    try {
        co_await credentials().write(storageKey, token);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存API令牌时出错"), errorText(e));
        throw;
    }
}

QCoro::Task<> ApiTokenManager::clearToken()
{
    try {
        co_await credentials().remove(storageKey);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("清除API令牌时出错"), errorText(e));
        throw;
    }
}

QCoro::Task<QString> ApiTokenManager::getValidToken(HttpSender &http)
{
    try {
        const QString timestamp = QString::number(nowMs());
        const QString signature = _generateSign(timestamp);
        HttpRequest request{.method = "GET", .url = ApiConfig::getTokenEndpoint(timestamp, signature)};
        const HttpReply reply = co_await http.send(std::move(request));
        // Any non-200 fails before the body is read; e.g. 503 is raised as a Server failure, 429
        // as Unknown.
        if (reply.statusCode != 200)
            fail(QStringLiteral("Failed to get API token: HTTP %1").arg(reply.statusCode),
                 reply.statusCode >= 500 ? ErrorKind::Server : ErrorKind::Unknown);

        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
        if (!doc.isObject())
            throw FormatError(parseError.error != QJsonParseError::NoError
                                  ? parseError.errorString()
                                  : QStringLiteral("token reply is not a JSON object"));
        const QJsonObject body = doc.object();
        // Only a JSON boolean true passes; "true" as text or a missing status fails with the
        // server's message.
        if (body.value(QStringLiteral("status")) != QJsonValue(true))
            fail(QStringLiteral("Failed to get API token: ") +
                 messageText(body.value(QStringLiteral("message"))));

        const QJsonObject data = body.value(QStringLiteral("data")).toObject();
        const QJsonValue token = data.value(QStringLiteral("token"));
        if (!token.isString() || token.toString().isEmpty())
            throw FormatError(QStringLiteral("token reply has no \"token\""));
        const std::optional<QDateTime> expiry = parseExpiry(data.value(QStringLiteral("expires_at")));
        if (!expiry)
            throw FormatError(QStringLiteral("token reply has no valid \"expires_at\""));
        // Stored together: a token must never be paired with an older token's expiry.
        g_cache = CachedApiToken{token.toString(), *expiry};
        co_return token.toString();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Error getting API token"), errorText(e));
        throw;
    }
}

std::optional<QString> ApiTokenManager::getSyncToken()
{
    // Used only while the expiry is strictly later than now; at or after it a fresh time signature
    // is returned, so the result changes from one millisecond to the next.
    if (g_cache && g_cache->expiry > now())
        return g_cache->token;
    try {
        return _generateSign(QString::number(nowMs()));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取临时令牌时出错"), errorText(e));
    }
    return std::nullopt;
}

QString ApiTokenManager::_generateSign(const QString &input)
{
    const QString suffix = ApiConfig::signatureSuffix();
    if (suffix.isEmpty())
        throw GeneralError(QStringLiteral("no signature suffix is configured"));
    // The hash input is the UTF-8 of input followed by the suffix; toHex gives 32 lower-case hex
    // digits.
    return QString::fromLatin1(
        QCryptographicHash::hash((input + suffix).toUtf8(), QCryptographicHash::Md5).toHex());
}

void ApiTokenManager::resetForTests()
{
    g_cache.reset();
}
