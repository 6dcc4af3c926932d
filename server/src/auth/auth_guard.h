#pragma once

#include "http/router.h"

#include <optional>

class TokenService;
struct PublicAddress;

// Decides whether a caller may use a route and who the caller is.
class AuthGuard
{
public:
    // `address` is the server's own origin, known once it listens.
    AuthGuard(TokenService &tokens, const QString &chatApiKey, const PublicAddress &address);

    // The refusal for a caller that may not use the route, or none; fills
    // context.userId when a session is present.
    std::optional<ApiReply> check(Access access, const ApiRequest &request, RequestContext &context);

    // 401: the session token is unknown or expired (the app then ends the session).
    static ApiReply invalidToken();
    // 403: no valid request signature or API token where no session was offered.
    static ApiReply notIdentified();
    // 403: login and registration without a valid API token.
    static ApiReply apiTokenRefused();
    static ApiReply chatKeyRefused();

private:
    std::optional<qint64> sessionOf(const ApiRequest &request) const;
    std::optional<ApiReply> testHookRefusal(const ApiRequest &request) const;

    TokenService &m_tokens;
    QByteArray m_chatKey;
    const PublicAddress &m_address;
};
