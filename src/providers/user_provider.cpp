/*
 * Holds the signed-in user's fields in m_f, mirrors each change into the preferences store, and
 * emits one signal per field that actually differs. At construction it queues a load that either
 * restores a remembered session or ends it, and initializeAuth waits for that load. Loading,
 * login, registerUser, setUserData and the integral refresh all take a snapshot of m_f, change it,
 * then pass the snapshot to notifyChanges. Each coroutine holds a QPointer and stops early if the
 * holder is destroyed while it waits.
 */
#include "providers/user_provider.h"

#include "providers/user_keys.h"
#include "services/account/account_records.h"
#include "services/api/api_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/file_utils.h"
#include "utils/preferences_store.h"
#include "utils/session_events.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace {

UserProvider *g_instance = nullptr;

namespace Key = UserKeys;

// An unset value leaves both the field and the stored preference untouched; a set one, even an
// empty text, replaces both.
void setText(std::optional<QString> &field, const std::optional<QString> &value, const QString &key)
{
    if (value) {
        field = *value;
        AppContext::prefs().setString(key, *value);
    }
}

void setFlag(bool &field, const std::optional<bool> &value, const QString &key)
{
    if (value) {
        field = *value;
        AppContext::prefs().setBool(key, *value);
    }
}
} // namespace

namespace {
// Wraps the balance refresh as a task without a result. The balance is dropped here because
// refreshIntegral already stores and announces it.
QCoro::Task<> discardBalance(QCoro::Task<qint64> refresh) { co_await std::move(refresh); }
} // namespace

UserProvider::UserProvider(QObject *parent) : QObject(parent)
{
    g_instance = this;
    // On the next turn of the event loop, so whoever creates the holder can listen
    // to the load's notification.
    QMetaObject::invokeMethod(
        this, [this] { spawn(_loadUserData(), QStringLiteral("加载用户数据时出错")); }, Qt::QueuedConnection);
    // An answer was charged somewhere below: show the balance the server now has.
    connect(&SessionEvents::instance(), &SessionEvents::creditsChanged, this,
            [this] { spawn(discardBalance(refreshIntegral()), QStringLiteral("刷新积分失败")); });
    connect(&SessionEvents::instance(), &SessionEvents::sessionExpired, this, &UserProvider::onSessionExpired);
}

UserProvider::~UserProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

UserProvider *UserProvider::instance() { return g_instance; }

UserProvider *UserProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

QString UserProvider::avatarSource() const
{
    // A local file that is not there shows the fallback at once, without a failed load.
    auto usable = [](const std::optional<QString> &value) {
        if (!value || value->isEmpty())
            return false;
        return value->startsWith(QLatin1String("http")) || QFileInfo::exists(*value);
    };
    // Cache first: a cached copy that still exists wins over the address, and a text starting with
    // "http" is used without a disk check. Example: a deleted cache file plus an https avatar
    // gives the https address; if neither is usable, the result is empty text.
    if (usable(m_f.avatarCachePath))
        return *m_f.avatarCachePath;
    if (usable(m_f.avatar))
        return *m_f.avatar;
    return {};
}

// Compares each field with the snapshot and emits only the signals whose field differs. avatar and
// its cache path share avatarChanged because avatarSource depends on both.
void UserProvider::notifyChanges(const Fields &before)
{
    if (before.userName != m_f.userName)
        Q_EMIT userNameChanged();
    if (before.email != m_f.email)
        Q_EMIT emailChanged();
    if (before.avatar != m_f.avatar || before.avatarCachePath != m_f.avatarCachePath)
        Q_EMIT avatarChanged();
    if (before.memberLevel != m_f.memberLevel)
        Q_EMIT memberLevelChanged();
    if (before.memberExpiry != m_f.memberExpiry)
        Q_EMIT memberExpiryChanged();
    if (before.phoneNumber != m_f.phoneNumber)
        Q_EMIT phoneNumberChanged();
    if (before.hasUnlimitedChat != m_f.hasUnlimitedChat)
        Q_EMIT hasUnlimitedChatChanged();
    if (before.hasAdvancedFeatures != m_f.hasAdvancedFeatures)
        Q_EMIT hasAdvancedFeaturesChanged();
    if (before.hasPrioritySupport != m_f.hasPrioritySupport)
        Q_EMIT hasPrioritySupportChanged();
    if (before.isLoggedIn != m_f.isLoggedIn)
        Q_EMIT isLoggedInChanged();
    if (before.integral != m_f.integral)
        Q_EMIT integralChanged();
}

QCoro::Task<> UserProvider::initializeAuth()
{
    // Returns at once if the load already finished; otherwise waits for loadFinished, which the
    // load emits even when it threw.
    if (m_loadDone)
        co_return;
    co_await qCoro(this, &UserProvider::loadFinished);
}

// Marks the user logged out in memory and in the store before clearing the token, so a token-store
// failure still leaves the session ended. It emits nothing itself; callers notify from their own
// snapshots.
QCoro::Task<> UserProvider::endSession()
{
    m_f.isLoggedIn = false;
    AppContext::prefs().setBool(Key::isLoggedIn, false);
    try {
        co_await ApiTokenManager::clearToken();
    } catch (const std::exception &) {
        // Logged by the token store; the session is over either way.
    }
    ApiService::instance().clearSessionToken();
}

QCoro::Task<> UserProvider::_loadUserData()
{
    QPointer<UserProvider> self(this);
    const Fields before = m_f;
    // If loading throws, no field signals are sent, but sessionStarted and loadFinished still
    // follow.
    bool notify = true;
    try {
        PreferencesStore &store = AppContext::prefs();
        const bool loggedIn = store.getBool(Key::isLoggedIn).value_or(false);
        const bool remembered = store.getBool(Key::rememberMe).value_or(false);
        const std::optional<QString> token = co_await ApiTokenManager::getToken();
        if (!self)
            co_return;

        // A session is restored only when the user chose to be remembered, was logged in and a
        // token still exists; any other combination ends the session.
        if (remembered && loggedIn && token) {
            // The token is given to the API before any request, including the profile fetch below.
            ApiService::instance().setSessionToken(*token);
            m_f.userName = store.getString(Key::userName);
            m_f.email = store.getString(Key::email);
            m_f.avatar = store.getString(Key::avatar);
            m_f.avatarCachePath = store.getString(Key::avatarCachePath);
            m_f.memberLevel = store.getString(Key::memberLevel);
            m_f.memberExpiry = store.getString(Key::memberExpiry);
            m_f.phoneNumber = store.getString(Key::phoneNumber);
            m_f.hasUnlimitedChat = store.getBool(Key::hasUnlimitedChat).value_or(false);
            m_f.hasAdvancedFeatures = store.getBool(Key::hasAdvancedFeatures).value_or(false);
            m_f.hasPrioritySupport = store.getBool(Key::hasPrioritySupport).value_or(false);
            m_f.integral = store.getInt(Key::integral).value_or(0);
            m_f.isLoggedIn = true;
            // Captured before the profile fetch can change m_f.email, so the later check can tell
            // whether an owner was known from the store.
            const std::optional<QString> owner = m_f.email;
            if (owner)
                AccountRecords::show(*owner, owner, sharedKeys());

            // Only a missing name or email triggers a profile fetch; all other fields stay as
            // stored.
            if (!m_f.userName || !m_f.email) {
                using Outcome = ApiService::ProfileAnswer::Outcome;
                const ApiService::ProfileAnswer answer = co_await ApiService::instance().fetchUserProfile();
                if (!self)
                    co_return;
                if (answer.outcome == Outcome::Found) {
                    UserDataUpdate update = UserDataUpdate::fromUserJson(answer.profile);
                    update.isLoggedIn = true;
                    co_await applyUserData(std::move(update));
                    if (!self)
                        co_return;
                    // Reached only when the stored data had no email and the fetched profile
                    // supplied one.
                    if (!owner && m_f.email)
                        AccountRecords::show(*m_f.email, owner, sharedKeys());
                } else if (answer.outcome == Outcome::Refused) {
                    // The server refused the session, so it ends here and the stored logged-in
                    // flag is cleared.
                    co_await endSession();
                } else {
                    // The server could not be asked: the session stays for the next try.
                    AppLogger::error(QStringLiteral("获取用户信息时出错"),
                                     QStringLiteral("no answer; the session is kept"));
                }
            }
        } else {
            co_await endSession();
        }
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载用户数据时出错"), errorText(e));
        notify = false;
    }
    if (!self)
        co_return;
    // sessionStarted is announced only for a logged-in result, and before the field signals and
    // loadFinished.
    if (m_f.isLoggedIn)
        SessionEvents::instance().sessionStarted();
    if (notify)
        notifyChanges(before);
    // Set before the signal, so an initializeAuth started from a handler returns at once.
    m_loadDone = true;
    Q_EMIT loadFinished();
}

// Snapshot, apply, then notify: signals come only after every field and preference is written,
// including the cached avatar path.
QCoro::Task<> UserProvider::setUserData(UserDataUpdate u)
{
    QPointer<UserProvider> self(this);
    const Fields before = m_f;
    co_await applyUserData(std::move(u));
    if (self)
        notifyChanges(before);
}

QCoro::Task<> UserProvider::applyUserData(UserDataUpdate u)
{
    QPointer<UserProvider> self(this);
    setText(m_f.userName, u.userName, Key::userName);
    setText(m_f.email, u.email, Key::email);
    // The avatar address is stored first, then a local copy is cached. If caching yields no path,
    // setText keeps the previous cache path.
    if (u.avatar) {
        setText(m_f.avatar, u.avatar, Key::avatar);
        const std::optional<QString> cached = co_await FileUtils::cacheAvatarImage(*u.avatar);
        if (!self)
            co_return;
        setText(m_f.avatarCachePath, cached, Key::avatarCachePath);
    }
    setText(m_f.memberLevel, u.memberLevel, Key::memberLevel);
    setText(m_f.memberExpiry, u.memberExpiry, Key::memberExpiry);
    setText(m_f.phoneNumber, u.phoneNumber, Key::phoneNumber);
    setFlag(m_f.hasUnlimitedChat, u.hasUnlimitedChat, Key::hasUnlimitedChat);
    setFlag(m_f.hasAdvancedFeatures, u.hasAdvancedFeatures, Key::hasAdvancedFeatures);
    setFlag(m_f.hasPrioritySupport, u.hasPrioritySupport, Key::hasPrioritySupport);
    setFlag(m_f.isLoggedIn, u.isLoggedIn, Key::isLoggedIn);
    if (u.integral) {
        m_f.integral = *u.integral;
        AppContext::prefs().setInt(Key::integral, *u.integral);
    }
}

QCoro::Task<> UserProvider::login(QString email, QString password, bool rememberMe)
{
    QPointer<UserProvider> self(this);
    try {
        const QJsonObject data = co_await ApiService::instance().login(email, password);
        if (!self)
            co_return;
        // A missing or non-object user throws GeneralError, which the catch below logs and
        // rethrows.
        const QJsonValue user = data.value(QStringLiteral("user"));
        if (!user.isObject())
            throw GeneralError(QStringLiteral("登录响应缺少用户信息"));
        UserDataUpdate update = UserDataUpdate::fromUserJson(user.toObject());
        // The address typed is the account's when the server does not repeat it, so the
        // store always knows whose records it holds.
        if (!update.email)
            update.email = email;
        // The first non-empty string among "access_token" and "token" is used. If neither is
        // present, no token is set or saved and login carries on.
        for (const char *key : {"access_token", "token"}) {
            const QJsonValue token = data.value(QLatin1String(key));
            if (token.isString() && !token.toString().isEmpty()) {
                ApiService::instance().setSessionToken(token.toString());
                co_await ApiTokenManager::saveToken(token.toString());
                break;
            }
        }
        if (!self)
            co_return;
        // Once this login has succeeded and before its screens can show anything, the
        // store shows this account's records; another account's stay in their own space.
        openAccount(*update.email);
        // Stored here so that _loadUserData can decide at the next start whether to restore the
        // session.
        AppContext::prefs().setBool(Key::rememberMe, rememberMe);
        update.isLoggedIn = true;
        co_await setUserData(std::move(update));
        if (!self)
            co_return;
        // Once the fields are announced, sessionStarted fires and then the balance is refreshed; a
        // failed refresh yields the old balance instead of throwing.
        SessionEvents::instance().sessionStarted();
        co_await refreshIntegral();
    } catch (const std::exception &e) {
        // Every failure is logged here and rethrown unchanged to the caller.
        AppLogger::error(QStringLiteral("UserProvider中的登录错误"), errorText(e));
        throw;
    }
}

QCoro::Task<bool> UserProvider::registerUser(QString email, QString name, QString password,
                                             std::optional<QString> phoneNumber)
{
    QPointer<UserProvider> self(this);
    try {
        const QJsonObject result =
            co_await ApiService::instance().registerUser(name, email, password, std::move(phoneNumber));
        // Only a reply carrying a user object marks the user logged in, yet true is returned for
        // any reply that did not throw.
        if (self && result.value(QStringLiteral("user")).isObject()) {
            const Fields before = m_f;
            const QJsonObject user = result.value(QStringLiteral("user")).toObject();
            m_registeredUser = user;
            m_f.isLoggedIn = true;
            AppContext::prefs().setBool(Key::isLoggedIn, true);
            // The whole user object is kept as compact JSON under user_data, separately from the
            // per-field keys.
            AppContext::prefs().setString(Key::userData, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
            notifyChanges(before);
            SessionEvents::instance().sessionStarted();
        }
        co_return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Registration failed"), errorText(e));
        throw;
    }
}

QCoro::Task<qint64> UserProvider::refreshIntegral()
{
    // The balance known before the request is the answer when every attempt fails.
    const qint64 fallback = m_f.integral;
    const std::optional<qint64> balance = co_await tryRefreshIntegral();
    co_return balance.value_or(fallback);
}

QCoro::Task<std::optional<qint64>> UserProvider::tryRefreshIntegral()
{
    QPointer<UserProvider> self(this);
    constexpr int maxAttempts = 3;
    const std::optional<qint64> fallback;
    // Up to three attempts. After the first and second failures the wait is integralRetryBase
    // shifted left by the attempt number, which is 2 and then 4 times the base; no wait follows
    // the last attempt.
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        try {
            const QJsonObject result = co_await ApiService::instance().refreshIntegral();
            if (!self)
                co_return fallback;
            // A reply without the key is thrown as a failure, so it counts as a failed attempt and
            // is retried.
            if (!result.contains(QStringLiteral("integral"))) {
                AppLogger::error(QStringLiteral("刷新积分响应格式不正确"));
                throw GeneralError(QStringLiteral("刷新积分响应格式不正确"));
            }
            const QJsonValue sent = result.value(QStringLiteral("integral"));
            // A null value means the known balance is kept, unless that balance is 0.
            const QJsonValue value = sent.isNull() ? QJsonValue(double(m_f.integral)) : sent;
            // A null from the server with a balance of 0 is not a real answer.
            if (sent.isNull() && m_f.integral == 0) {
                AppLogger::error(QStringLiteral("刷新积分返回了无效值: ") + QString::number(m_f.integral));
                throw GeneralError(QStringLiteral("刷新积分返回了无效值"));
            }
            // Whole numbers only: 150 is stored, while 150.5 throws FormatError and counts as a
            // failed attempt.
            const std::optional<qint64> balance = UserDataUpdate::integerOf(value);
            if (!balance)
                throw FormatError(QStringLiteral("积分不是整数"));
            const Fields before = m_f;
            m_f.integral = *balance;
            AppContext::prefs().setInt(Key::integral, *balance);
            notifyChanges(before);
            co_return *balance;
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("刷新积分异常 (尝试 %1/%2)").arg(attempt).arg(maxAttempts), errorText(e));
        }
        if (attempt == maxAttempts || !self)
            break;
        co_await Timing::delay(Timing::Ms(Timing::integralRetryBase.count() << attempt));
        if (!self)
            co_return fallback;
    }
    // All attempts failed: the result is none, which refreshIntegral turns into the old balance.
    co_return fallback;
}
