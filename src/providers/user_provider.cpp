#include "providers/user_provider.h"

#include "services/chart/bazi_result_service.h"

#include "services/api/api_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/file_utils.h"
#include "utils/preferences_store.h"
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

namespace Key {
const QString userName = QStringLiteral("userName");
const QString email = QStringLiteral("email");
const QString avatar = QStringLiteral("avatar");
const QString avatarCachePath = QStringLiteral("avatarCachePath");
const QString memberLevel = QStringLiteral("memberLevel");
const QString memberExpiry = QStringLiteral("memberExpiry");
const QString phoneNumber = QStringLiteral("phoneNumber");
const QString hasUnlimitedChat = QStringLiteral("hasUnlimitedChat");
const QString hasAdvancedFeatures = QStringLiteral("hasAdvancedFeatures");
const QString hasPrioritySupport = QStringLiteral("hasPrioritySupport");
const QString isLoggedIn = QStringLiteral("isLoggedIn");
const QString integral = QStringLiteral("integral");
const QString userData = QStringLiteral("user_data");
const QString rememberMe = QStringLiteral("rememberMe");
} // namespace Key

std::optional<QString> textField(const QJsonObject &user, const char *key)
{
    const QJsonValue value = user.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return value.toString();
}

bool flagField(const QJsonObject &user, const char *key)
{
    const QJsonValue value = user.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw FormatError(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
    return value.toBool();
}

// JSON numbers are doubles; only whole values in range count as integers.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d > 9.0e18 || d < -9.0e18)
        return std::nullopt;
    return qint64(d);
}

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

UserDataUpdate UserDataUpdate::fromUserJson(const QJsonObject &user)
{
    UserDataUpdate u;
    u.userName = textField(user, "username");
    u.email = textField(user, "email");
    u.avatar = textField(user, "avatar");
    u.memberLevel = textField(user, "membership_level");
    u.memberExpiry = textField(user, "membership_expiry");
    u.phoneNumber = textField(user, "phone_number");
    u.hasUnlimitedChat = flagField(user, "has_unlimited_chat");
    u.hasAdvancedFeatures = flagField(user, "has_advanced_features");
    u.hasPrioritySupport = flagField(user, "has_priority_support");
    const QJsonValue integral = user.value(QStringLiteral("integral"));
    if (integral.isUndefined() || integral.isNull()) {
        u.integral = 0;
    } else {
        u.integral = integerOf(integral);
        if (!u.integral)
            throw FormatError(QStringLiteral("\"integral\" is not an integer"));
    }
    return u;
}

UserProvider::UserProvider(QObject *parent) : QObject(parent)
{
    g_instance = this;
    // On the next turn of the event loop, so whoever creates the holder can listen
    // to the load's notification.
    QMetaObject::invokeMethod(
        this, [this] { spawn(_loadUserData(), QStringLiteral("加载用户数据时出错")); }, Qt::QueuedConnection);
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
    if (usable(m_avatarCachePath))
        return *m_avatarCachePath;
    if (usable(m_avatar))
        return *m_avatar;
    return {};
}

QCoro::Task<> UserProvider::initializeAuth()
{
    if (m_loadDone)
        co_return;
    co_await qCoro(this, &UserProvider::loadFinished);
}

QCoro::Task<> UserProvider::endSession()
{
    m_isLoggedIn = false;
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
    bool notify = true;
    try {
        PreferencesStore &store = AppContext::prefs();
        const bool loggedIn = store.getBool(Key::isLoggedIn).value_or(false);
        const bool remembered = store.getBool(Key::rememberMe).value_or(false);
        const std::optional<QString> token = co_await ApiTokenManager::getToken();
        if (!self)
            co_return;

        if (remembered && loggedIn && token) {
            ApiService::instance().setSessionToken(*token);
            m_userName = store.getString(Key::userName);
            m_email = store.getString(Key::email);
            m_avatar = store.getString(Key::avatar);
            m_avatarCachePath = store.getString(Key::avatarCachePath);
            m_memberLevel = store.getString(Key::memberLevel);
            m_memberExpiry = store.getString(Key::memberExpiry);
            m_phoneNumber = store.getString(Key::phoneNumber);
            m_hasUnlimitedChat = store.getBool(Key::hasUnlimitedChat).value_or(false);
            m_hasAdvancedFeatures = store.getBool(Key::hasAdvancedFeatures).value_or(false);
            m_hasPrioritySupport = store.getBool(Key::hasPrioritySupport).value_or(false);
            m_integral = store.getInt(Key::integral).value_or(0);
            m_isLoggedIn = true;

            if (!m_userName || !m_email) {
                bool profileFailed = false;
                try {
                    const std::optional<QJsonObject> profile = co_await ApiService::instance().getUserProfile();
                    if (!self)
                        co_return;
                    if (!profile) {
                        co_await endSession();
                    } else {
                        UserDataUpdate update = UserDataUpdate::fromUserJson(*profile);
                        update.isLoggedIn = true;
                        co_await setUserData(std::move(update));
                    }
                } catch (const std::exception &e) {
                    AppLogger::error(QStringLiteral("获取用户信息时出错"), errorText(e));
                    profileFailed = true;
                }
                if (!self)
                    co_return;
                if (profileFailed)
                    co_await endSession();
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
    if (notify)
        Q_EMIT changed();
    m_loadDone = true;
    Q_EMIT loadFinished();
}

QCoro::Task<> UserProvider::setUserData(UserDataUpdate u)
{
    QPointer<UserProvider> self(this);
    setText(m_userName, u.userName, Key::userName);
    setText(m_email, u.email, Key::email);
    if (u.avatar) {
        setText(m_avatar, u.avatar, Key::avatar);
        const std::optional<QString> cached = co_await FileUtils::cacheAvatarImage(*u.avatar);
        if (!self)
            co_return;
        setText(m_avatarCachePath, cached, Key::avatarCachePath);
    }
    setText(m_memberLevel, u.memberLevel, Key::memberLevel);
    setText(m_memberExpiry, u.memberExpiry, Key::memberExpiry);
    setText(m_phoneNumber, u.phoneNumber, Key::phoneNumber);
    setFlag(m_hasUnlimitedChat, u.hasUnlimitedChat, Key::hasUnlimitedChat);
    setFlag(m_hasAdvancedFeatures, u.hasAdvancedFeatures, Key::hasAdvancedFeatures);
    setFlag(m_hasPrioritySupport, u.hasPrioritySupport, Key::hasPrioritySupport);
    setFlag(m_isLoggedIn, u.isLoggedIn, Key::isLoggedIn);
    if (u.integral) {
        m_integral = *u.integral;
        AppContext::prefs().setInt(Key::integral, *u.integral);
    }
    Q_EMIT changed();
}

QCoro::Task<> UserProvider::login(QString email, QString password, bool rememberMe)
{
    QPointer<UserProvider> self(this);
    try {
        const QJsonObject data = co_await ApiService::instance().login(email, password);
        if (!self)
            co_return;
        const QJsonValue user = data.value(QStringLiteral("user"));
        if (!user.isObject())
            throw GeneralError(QStringLiteral("登录响应缺少用户信息"));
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
        AppContext::prefs().setBool(Key::rememberMe, rememberMe);
        UserDataUpdate update = UserDataUpdate::fromUserJson(user.toObject());
        update.isLoggedIn = true;
        co_await setUserData(std::move(update));
        if (!self)
            co_return;
        co_await refreshIntegral();
    } catch (const std::exception &e) {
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
        if (self && result.value(QStringLiteral("user")).isObject()) {
            const QJsonObject user = result.value(QStringLiteral("user")).toObject();
            m_registeredUser = user;
            m_isLoggedIn = true;
            AppContext::prefs().setBool(Key::isLoggedIn, true);
            AppContext::prefs().setString(Key::userData, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
            Q_EMIT changed();
        }
        co_return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Registration failed"), errorText(e));
        throw;
    }
}

QCoro::Task<> UserProvider::logout()
{
    QPointer<UserProvider> self(this);
    try {
        const bool remembered = AppContext::prefs().getBool(Key::rememberMe).value_or(false);
        if (remembered) {
            m_isLoggedIn = false;
            if (!AppContext::prefs().setBool(Key::isLoggedIn, false))
                throw GeneralError(QStringLiteral("could not store the logged-out state"));
            ApiService::instance().clearSessionToken();
        } else {
            co_await ApiTokenManager::clearToken();
            if (!self)
                co_return;
            co_await clearUserData();
            ApiService::instance().clearSessionToken();
        }
        if (self)
            Q_EMIT changed();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Error during logout"), errorText(e));
        throw GeneralError(QStringLiteral("Logout failed: ") + errorText(e));
    }
}

QCoro::Task<> UserProvider::clearUserData()
{
    AppContext::prefs().clear();
    m_userName.reset();
    m_email.reset();
    m_avatar.reset();
    m_avatarCachePath.reset();
    FileUtils::clearAvatarCache();
    m_memberLevel.reset();
    m_memberExpiry.reset();
    m_phoneNumber.reset();
    m_hasUnlimitedChat = false;
    m_hasAdvancedFeatures = false;
    m_hasPrioritySupport = false;
    m_isLoggedIn = false;
    m_integral = 0;
    m_registeredUser.reset();
    // The wipe above took them already; clearing through their service keeps that
    // true should they move out of this store. A failure must not stop the rest.
    try {
        BaziResultService::instance().clearAllBaziResults();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("清空八字排盘记录失败"), errorText(e));
    }
    Q_EMIT changed();
    co_return;
}

QCoro::Task<qint64> UserProvider::refreshIntegral()
{
    const qint64 fallback = m_integral;
    const std::optional<qint64> balance = co_await tryRefreshIntegral();
    co_return balance.value_or(fallback);
}

QCoro::Task<std::optional<qint64>> UserProvider::tryRefreshIntegral()
{
    QPointer<UserProvider> self(this);
    constexpr int maxAttempts = 3;
    const std::optional<qint64> fallback;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        try {
            const QJsonObject result = co_await ApiService::instance().refreshIntegral();
            if (!self)
                co_return fallback;
            if (!result.contains(QStringLiteral("integral"))) {
                AppLogger::error(QStringLiteral("刷新积分响应格式不正确"));
                throw GeneralError(QStringLiteral("刷新积分响应格式不正确"));
            }
            const QJsonValue sent = result.value(QStringLiteral("integral"));
            const QJsonValue value = sent.isNull() ? QJsonValue(double(m_integral)) : sent;
            // A null from the server with a balance of 0 is not a real answer.
            if (sent.isNull() && m_integral == 0) {
                AppLogger::error(QStringLiteral("刷新积分返回了无效值: ") + QString::number(m_integral));
                throw GeneralError(QStringLiteral("刷新积分返回了无效值"));
            }
            const std::optional<qint64> balance = integerOf(value);
            if (!balance)
                throw FormatError(QStringLiteral("积分不是整数"));
            m_integral = *balance;
            AppContext::prefs().setInt(Key::integral, *balance);
            Q_EMIT changed();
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
    co_return fallback;
}
