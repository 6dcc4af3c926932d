#pragma once

#include "http/router.h"

class AccountStore;
class SystemSettings;
class TokenService;

// The token endpoint, login, registration, profile, balance, account deletion
// and the named settings.
class AccountRoutes
{
public:
    AccountRoutes(TokenService &tokens, AccountStore &accounts, SystemSettings &settings);

    void registerRoutes(Router &router);

private:
    ApiReply token(const ApiRequest &request) const;
    ApiReply login(const ApiRequest &request, const RequestContext &context) const;
    ApiReply registerAccount(const ApiRequest &request, const RequestContext &context) const;
    ApiReply profile(const RequestContext &context) const;
    ApiReply integral(const RequestContext &context) const;
    ApiReply setting(const ApiRequest &request, const RequestContext &context) const;
    ApiReply deleteUser(const RequestContext &context) const;
    ApiReply changeSetting(const ApiRequest &request) const;

    TokenService &m_tokens;
    AccountStore &m_accounts;
    SystemSettings &m_settings;
};
