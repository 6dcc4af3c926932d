/*
 * Declares AccountRoutes, which keeps no state of its own. It holds references to the services it
 * is built from and exposes only registerRoutes.
 */
#pragma once

#include "http/router.h"

class AccountStore;
class LoginThrottle;
class PasswordWork;
class SystemSettings;
class TokenService;

// The token endpoint, login, registration, profile, balance, account deletion
// and the named settings. Passwords are checked and hashed on worker threads;
// logins are throttled after repeated failures.
class AccountRoutes
{
public:
    // Holds the services by reference, so all of them must outlive the AccountRoutes built from
    // it.
    struct Deps
    {
        TokenService &tokens;
        AccountStore &accounts;
        SystemSettings &settings;
        PasswordWork &passwords;
        LoginThrottle &throttle;
    };
    explicit AccountRoutes(const Deps &deps);

    void registerRoutes(Router &router);

private:
    ApiReply token(const ApiRequest &request) const;
    using Respond = std::function<void(const ApiReply &)>;
    // Async handlers answer through Respond, possibly after they have returned.
    void login(const ApiRequest &request, const RequestContext &context, const Respond &respond);
    void finishLogin(const QString &email, const QHostAddress &address, qint64 accountId, bool matches,
                     Lang lang, const Respond &respond);
    void registerAccount(const ApiRequest &request, const RequestContext &context, const Respond &respond);
    // Static because it needs only the wait and the language.
    static ApiReply tooManyAttempts(qint64 waitMs, Lang lang);
    ApiReply profile(const RequestContext &context) const;
    ApiReply integral(const RequestContext &context) const;
    ApiReply setting(const ApiRequest &request, const RequestContext &context) const;
    ApiReply deleteUser(const RequestContext &context) const;
    ApiReply changeSetting(const ApiRequest &request) const;

    TokenService &m_tokens;
    AccountStore &m_accounts;
    SystemSettings &m_settings;
    PasswordWork &m_passwords;
    LoginThrottle &m_throttle;
};
