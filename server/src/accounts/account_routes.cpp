/*
 * Serves the account endpoints on the shared Router. Each handler reads the body through JsonBody
 * and FieldReader, works on AccountStore, SystemSettings and TokenService, and answers with an
 * ApiReply in the caller's language. Login and registration are asynchronous: they hand the
 * password to PasswordWork and reply from its callback through Respond. The other handlers return
 * their reply directly. A login runs three steps in order: the LoginThrottle check, the password
 * check, and a fresh read of the account. Each outcome is reported back to the throttle.
 */
#include "accounts/account_routes.h"

#include "accounts/account_store.h"
#include "accounts/system_settings.h"
#include "auth/auth_guard.h"
#include "auth/login_throttle.h"
#include "auth/password_work.h"
#include "auth/token_service.h"
#include "http/json_body.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Turns milliseconds since the epoch into ISO 8601 text in UTC, so 0 gives "1970-01-01T00:00:00Z".
// Both expires_at fields use it.
QString isoUtc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

bool validEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return re.match(email).hasMatch();
}

bool validPassword(const QString &password)
{
    // Six to twenty ASCII letters and digits, with at least one of each: "abc123" passes, "abcdef"
    // fails for lack of a digit, and "abc12!" fails for its symbol.
    static const QRegularExpression re(QStringLiteral("^(?=.*[A-Za-z])(?=.*\\d)[A-Za-z\\d]{6,20}$"));
    return re.match(password).hasMatch();
}

bool validPhone(const QString &phone)
{
    // A "+" then 2 to 15 digits with the first not 0, so "+12" is the shortest number accepted.
    static const QRegularExpression re(QStringLiteral("^\\+[1-9]\\d{1,14}$"));
    return re.match(phone).hasMatch();
}

} // namespace

AccountRoutes::AccountRoutes(const Deps &deps)
    : m_tokens(deps.tokens), m_accounts(deps.accounts), m_settings(deps.settings),
      m_passwords(deps.passwords), m_throttle(deps.throttle)
{
}

// Binds each endpoint to its handler with the access level the Router applies. Login and
// registration use addAsync because they reply from a password-work callback rather than by
// returning.
void AccountRoutes::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/api/token/{timestamp}/{signature}"), Access::Open,
               [this](const ApiRequest &r, const RequestContext &) { return token(r); });
    router.addAsync("POST", QStringLiteral("/api/auth/login"), Access::ApiToken,
                    [this](const ApiRequest &r, const RequestContext &c, const Respond &respond) {
                        login(r, c, respond);
                    });
    router.addAsync("POST", QStringLiteral("/api/auth/register"), Access::ApiToken,
                    [this](const ApiRequest &r, const RequestContext &c, const Respond &respond) {
                        registerAccount(r, c, respond);
                    });
    router.add("GET", QStringLiteral("/api/user/profile"), Access::Session,
               [this](const ApiRequest &, const RequestContext &c) { return profile(c); });
    router.add("GET", QStringLiteral("/api/bazi/integral"), Access::Identified,
               [this](const ApiRequest &, const RequestContext &c) { return integral(c); });
    router.add("GET", QStringLiteral("/api/setting/{name}"), Access::Identified,
               [this](const ApiRequest &r, const RequestContext &c) { return setting(r, c); });
    router.add("DELETE", QStringLiteral("/api/auth/delete-user"), Access::Session,
               [this](const ApiRequest &, const RequestContext &c) { return deleteUser(c); });
    router.add("POST", QStringLiteral("/__test/setting"), Access::TestHook,
               [this](const ApiRequest &r, const RequestContext &) { return changeSetting(r); });
}

ApiReply AccountRoutes::token(const ApiRequest &request) const
{
    // Only the Ok case falls through to issue a fresh API token; every other outcome returns its
    // own error.
    switch (m_tokens.checkTokenRequest(request.param(QStringLiteral("timestamp")),
                                       request.param(QStringLiteral("signature")))) {
    case TokenService::TokenRequest::BadTimestamp:
        return ApiReply::fail(400, QStringLiteral("Invalid timestamp"));
    // 403, not 401: 401 is kept for a session the server no longer accepts.
    case TokenService::TokenRequest::Stale:
        return ApiReply::fail(403, QStringLiteral("Timestamp is too far from the server time"));
    case TokenService::TokenRequest::BadSignature:
        return ApiReply::fail(403, QStringLiteral("Invalid signature"));
    case TokenService::TokenRequest::Ok:
        break;
    }
    const TokenService::Issued issued = m_tokens.issueApiToken();
    return ApiReply::ok(QJsonObject{{QStringLiteral("token"), issued.token},
                                    {QStringLiteral("expires_at"), isoUtc(issued.expiresMs)}});
}

// Builds the 429 reply for a throttled login. The wait is rounded up to whole seconds, never below
// 1, and shown in minutes from 120 seconds on. For waitMs 1500, seconds is 2 and the text reads "2
// seconds". For waitMs 150000, seconds is 150, minutes is (150 + 59) / 60 = 3, and the text reads
// "3 minutes". The same seconds go into retry_after and the Retry-After header.
ApiReply AccountRoutes::tooManyAttempts(qint64 waitMs, Lang lang)
{
    const qint64 seconds = std::max<qint64>(1, (waitMs + 999) / 1000);
    const qint64 minutes = (seconds + 59) / 60;
    const bool inMinutes = seconds >= 120;
    const qint64 n = inMinutes ? minutes : seconds;
    const QString zhWait = QString::number(n) + (inMinutes ? QStringLiteral("分钟") : QStringLiteral("秒"));
    const QString twWait = QString::number(n) + (inMinutes ? QStringLiteral("分鐘") : QStringLiteral("秒"));
    // Only English needs the singular, as in "1 minute" against "3 minutes".
    const QString enWait = QString::number(n) + QLatin1Char(' ') +
                           (inMinutes ? (n == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"))
                                      : (n == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
    ApiReply reply =
        ApiReply::fail(429,
                       Language::pick(lang, QStringLiteral("登录失败次数过多，请%1后再试").arg(zhWait),
                                      QStringLiteral("登入失敗次數過多，請%1後再試").arg(twWait),
                                      QStringLiteral("Too many failed logins. Try again in %1.").arg(enWait)),
                       0, QJsonObject{{QStringLiteral("retry_after"), seconds}});
    reply.headers.append({"Retry-After", QByteArray::number(seconds)});
    return reply;
}

// Validates the body and refuses throttled callers, then starts an asynchronous password check.
// Its callback, finishLogin, sends the reply, so nothing is sent from here once the check starts.
void AccountRoutes::login(const ApiRequest &request, const RequestContext &context, const Respond &respond)
{
    const Lang lang = context.language;
    const JsonBody body = JsonBody::parse(request, lang);
    if (body.error)
        return respond(*body.error);
    FieldReader fields(body.object, lang);
    const QString email = AccountStore::normalisedEmail(fields.requiredString(QStringLiteral("email"), 254));
    // The password is taken straight from the body. The requiredString call below serves only
    // FieldReader's checks, and its result is dropped.
    const QString password = body.object.value(QStringLiteral("password")).toString();
    fields.requiredString(QStringLiteral("password"), 200);
    if (!fields.ok())
        return respond(fields.error());

    // A locked account or address is refused before any password is looked at,
    // the right one included.
    if (const qint64 wait = m_throttle.waitMs(email, request.remote); wait > 0)
        return respond(tooManyAttempts(wait, lang));

    const QHostAddress address = request.remote;
    m_throttle.checkStarted(address);
    // The id found here is passed on so finishLogin can read the account again after the check.
    const std::optional<Account> account = m_accounts.byEmail(email);
    const qint64 id = account ? account->id : 0;
    auto done = [this, email, address, id, lang, respond](bool matches) {
        finishLogin(email, address, id, matches, lang, respond);
    };
    // An unknown e-mail still goes through PasswordWork via verifyDummy, so it reaches the same
    // finishLogin path as a wrong password.
    if (account)
        m_passwords.verify(password, account->passwordHash, done);
    else
        m_passwords.verifyDummy(password, done);
}

// Runs from the password-work callback. A mismatch, or an account gone since the lookup, records a
// failure and answers 422. A match records success and returns a session token with the user
// object from the fresh read.
void AccountRoutes::finishLogin(const QString &email, const QHostAddress &address, qint64 accountId,
                                bool matches, Lang lang, const Respond &respond)
{
    // Read again: the account may have changed, or gone, while its password was checked.
    const std::optional<Account> account = matches ? m_accounts.byId(accountId) : std::nullopt;
    if (!account) {
        m_throttle.failed(email, address);
        // Refused input (422), not 401: a wrong password must never read as an ended session.
        return respond(ApiReply::fail(422, Language::pick(lang, QStringLiteral("邮箱或密码错误"),
                                                          QStringLiteral("Incorrect email or password"))));
    }
    m_throttle.succeeded(email, address);
    const TokenService::Issued session = m_tokens.issueSession(account->id);
    respond(
        ApiReply::ok(QJsonObject{{QStringLiteral("access_token"), session.token},
                                 {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                 {QStringLiteral("expires_at"), isoUtc(session.expiresMs)},
                                 {QStringLiteral("user"), AccountStore::toJson(*account, lang)}},
                     Language::pick(lang, QStringLiteral("登录成功"), QStringLiteral("Login successful"))));
}

// Checks run in order: lengths, then formats, then whether the e-mail is taken. Only after all of
// them is the password hashed, so refused input never reaches the hash. A new account starts with
// welcomeCredits.
void AccountRoutes::registerAccount(const ApiRequest &request, const RequestContext &context,
                                    const Respond &respond)
{
    const Lang lang = context.language;
    const JsonBody body = JsonBody::parse(request, lang);
    if (body.error)
        return respond(*body.error);
    FieldReader fields(body.object, lang);
    Account account;
    account.name = fields.requiredString(QStringLiteral("name"), 50);
    account.email = AccountStore::normalisedEmail(fields.requiredString(QStringLiteral("email"), 254));
    fields.requiredString(QStringLiteral("password"), 200);
    // phone_number and avatar may be absent. An empty phone skips the format check below.
    account.phone = fields.optionalString(QStringLiteral("phone_number"), 32);
    account.avatar = fields.optionalString(QStringLiteral("avatar"), 500);
    if (!fields.ok())
        return respond(fields.error());
    const QString password = body.object.value(QStringLiteral("password")).toString();

    // The check runs on the normalised e-mail, so surrounding spaces cannot fail it.
    if (!validEmail(account.email))
        return respond(ApiReply::fail(422, Language::pick(lang, QStringLiteral("邮箱格式无效"),
                                                          QStringLiteral("Invalid email format"))));
    if (!validPassword(password))
        return respond(
            ApiReply::fail(422, Language::pick(lang, QStringLiteral("密码必须为6-20个字符，并包含字母和数字"),
                                               QStringLiteral("Password must be 6-20 characters and include "
                                                              "letters and numbers"))));
    if (!account.phone.isEmpty() && !validPhone(account.phone))
        return respond(ApiReply::fail(422, Language::pick(lang, QStringLiteral("手机号格式无效"),
                                                          QStringLiteral("Invalid phone number format"))));
    const QString taken =
        Language::pick(lang, QStringLiteral("该邮箱已被注册"), QStringLiteral("Email already registered"));
    // Two registrations of one e-mail can both pass this check; create settles that case inside
    // the callback.
    if (m_accounts.byEmail(account.email))
        return respond(ApiReply::fail(422, taken));

    // account is captured by copy and the lambda is mutable, so the callback can fill in the hash,
    // the credits and the new id.
    m_passwords.hash(password, [this, account, lang, taken, respond](const QString &hash) mutable {
        account.passwordHash = hash;
        account.integral = AccountStore::welcomeCredits;
        // Taken meanwhile by a registration that finished first: the insert is ignored.
        const std::optional<qint64> id = m_accounts.create(account);
        if (!id)
            return respond(ApiReply::fail(422, taken));
        account.id = *id;
        respond(ApiReply::ok(
            QJsonObject{{QStringLiteral("user"), AccountStore::toJson(account, lang)}},
            Language::pick(lang, QStringLiteral("注册成功"), QStringLiteral("Registration successful"))));
    });
}

ApiReply AccountRoutes::profile(const RequestContext &context) const
{
    // A session whose account no longer exists gets the invalid-token reply.
    const std::optional<Account> account = m_accounts.byId(context.userId);
    if (!account)
        return AuthGuard::invalidToken();
    return ApiReply::ok(AccountStore::toJson(*account, context.language));
}

ApiReply AccountRoutes::integral(const RequestContext &context) const
{
    // A userId of 0 means the caller has no session.
    if (context.userId == 0) {
        // No session: there is no balance to report; null tells the app to keep its own.
        return ApiReply::ok(QJsonObject{{QStringLiteral("integral"), QJsonValue::Null}},
                            QStringLiteral("No session"));
    }
    const std::optional<Account> account = m_accounts.byId(context.userId);
    if (!account)
        return AuthGuard::invalidToken();
    return ApiReply::ok(QJsonObject{{QStringLiteral("integral"), account->integral}});
}

ApiReply AccountRoutes::setting(const ApiRequest &request, const RequestContext &context) const
{
    const QString name = request.param(QStringLiteral("name"));
    // Any stored name can be read, such as "deluser"; a name with no row gives 404.
    const std::optional<QString> value = m_settings.value(name);
    if (!value)
        return ApiReply::fail(404, Language::pick(context.language, QStringLiteral("设置不存在"),
                                                  QStringLiteral("Setting not found")));
    return ApiReply::ok(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), *value}});
}

ApiReply AccountRoutes::deleteUser(const RequestContext &context) const
{
    const Lang lang = context.language;
    // Refused with 403 unless the deluser setting is "2". If remove touches no row, the session's
    // account is already gone, and the reply is the invalid-token one.
    if (!m_settings.accountDeletionAllowed())
        return ApiReply::fail(403, Language::pick(lang, QStringLiteral("当前不允许注销账户"),
                                                  QStringLiteral("Account deletion is not enabled")));
    if (!m_accounts.remove(context.userId))
        return AuthGuard::invalidToken();
    // Sessions, charts, tasks and check-ins go with the account.
    return ApiReply::ok(QJsonValue::Null, Language::pick(lang, QStringLiteral("账户已删除"),
                                                         QStringLiteral("Account deleted")));
}

// Test route that upserts any named setting, using English messages whatever the caller's
// language, and echoes the name and value back.
ApiReply AccountRoutes::changeSetting(const ApiRequest &request) const
{
    const JsonBody body = JsonBody::parse(request, Lang::En);
    if (body.error)
        return *body.error;
    FieldReader fields(body.object, Lang::En);
    const QString name = fields.requiredString(QStringLiteral("name"), 100);
    const QString value = fields.requiredString(QStringLiteral("value"), 1000);
    if (!fields.ok())
        return fields.error();
    m_settings.setValue(name, value);
    return ApiReply::ok(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
}
