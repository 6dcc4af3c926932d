#include "auth/auth_guard.h"

#include "auth/token_service.h"
#include "core/public_address.h"
#include "core/random_token.h"

#include <QJsonObject>

namespace {

QString bearerToken(const ApiRequest &request)
{
    const QByteArray auth = request.header("Authorization").trimmed();
    if (auth.size() > 7 && auth.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(auth.mid(7).trimmed());
    return {};
}

} // namespace

AuthGuard::AuthGuard(TokenService &tokens, const QString &chatApiKey, const PublicAddress &address)
    : m_tokens(tokens), m_chatKey(chatApiKey.toUtf8()), m_address(address)
{
}

ApiReply AuthGuard::invalidToken()
{
    return ApiReply::fail(401, QStringLiteral("Token is invalid or expired"));
}

ApiReply AuthGuard::notIdentified()
{
    return ApiReply::fail(403, QStringLiteral("Invalid or expired request signature"));
}

ApiReply AuthGuard::apiTokenRefused()
{
    return ApiReply::fail(403, QStringLiteral("Token is invalid or expired"));
}

ApiReply AuthGuard::chatKeyRefused()
{
    return ApiReply::json(
        401, QJsonObject{{QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                                      {QStringLiteral("code"), QStringLiteral("invalid_api_key")}}}});
}

std::optional<qint64> AuthGuard::sessionOf(const ApiRequest &request) const
{
    // The session token comes as a Bearer token, in X-API-TOKEN, or both.
    for (const QString &token :
         {bearerToken(request), QString::fromLatin1(request.header("X-API-TOKEN").trimmed())}) {
        if (auto user = m_tokens.sessionUser(token))
            return user;
    }
    return std::nullopt;
}

std::optional<ApiReply> AuthGuard::testHookRefusal(const ApiRequest &request) const
{
    if (!request.fromLoopback())
        return ApiReply::fail(403, QStringLiteral("Test control is only reachable from this computer"));
    // A web page in a browser on this machine may send simple requests to any
    // origin without asking first; they carry its Origin, and a body that is
    // not declared as JSON.
    if (request.hasHeader("Origin") && QString::fromLatin1(request.header("Origin").trimmed())
                                               .compare(m_address.base, Qt::CaseInsensitive) != 0)
        return ApiReply::fail(403, QStringLiteral("Test control refuses requests from web pages"));
    if (request.method != "GET" && request.method != "HEAD") {
        const QByteArray type = request.header("Content-Type").split(';').constFirst().trimmed().toLower();
        if (type != "application/json")
            return ApiReply::fail(415, QStringLiteral("Test control takes JSON bodies only"));
    }
    return std::nullopt;
}

std::optional<ApiReply> AuthGuard::check(Access access, const ApiRequest &request, RequestContext &context)
{
    const QString apiHeader = QString::fromLatin1(request.header("X-API-TOKEN").trimmed());
    switch (access) {
    case Access::Open:
        return std::nullopt;
    case Access::TestHook:
        return testHookRefusal(request);
    case Access::ChatKey:
        if (!m_chatKey.isEmpty() && RandomToken::constantTimeEquals(bearerToken(request).toUtf8(), m_chatKey))
            return std::nullopt;
        return chatKeyRefused();
    case Access::ApiToken:
        if (m_tokens.isApiToken(apiHeader))
            return std::nullopt;
        // Login and registration have no session to lose: never the session-ending 401.
        return apiTokenRefused();
    case Access::Session:
        if (auto user = sessionOf(request)) {
            context.userId = *user;
            return std::nullopt;
        }
        return invalidToken();
    case Access::Identified:
        if (auto user = sessionOf(request)) {
            context.userId = *user;
            return std::nullopt;
        }
        if (m_tokens.isApiToken(apiHeader) || m_tokens.isRecentSignature(apiHeader))
            return std::nullopt;
        // 401 tells the app its session is over; only a caller that showed a token (not a
        // request signature, which is 32 characters, nor nothing) can have lost one.
        if (!bearerToken(request).isEmpty() || (!apiHeader.isEmpty() && apiHeader.size() != 32))
            return invalidToken();
        return notIdentified();
    }
    return invalidToken();
}
