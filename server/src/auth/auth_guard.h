#pragma once

#include "http/router.h"

#include <optional>

class TokenService;

// Decides whether a caller may use a route and who the caller is.
class AuthGuard
{
public:
    AuthGuard(TokenService &tokens, const QString &chatApiKey);

    // The refusal for a caller that may not use the route, or none; fills
    // context.userId when a session is present.
    std::optional<ApiReply> check(Access access, const ApiRequest &request, RequestContext &context);

    static ApiReply invalidToken();
    static ApiReply chatKeyRefused();

private:
    std::optional<qint64> sessionOf(const ApiRequest &request) const;

    TokenService &m_tokens;
    QByteArray m_chatKey;
};
