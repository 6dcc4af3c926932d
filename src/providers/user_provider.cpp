#include "providers/user_provider.h"

#include <QQmlEngine>

namespace {
UserProvider *g_instance = nullptr;
}

UserProvider::UserProvider(QObject *parent) : QObject(parent) { g_instance = this; }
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
QString UserProvider::avatarSource() const { return m_avatarCachePath.value_or(m_avatar.value_or(QString())); }
QCoro::Task<> UserProvider::initializeAuth() { co_return; }
QCoro::Task<> UserProvider::setUserData(UserDataUpdate) { co_return; }
QCoro::Task<> UserProvider::login(QString, QString, bool) { co_return; }
QCoro::Task<bool> UserProvider::registerUser(QString, QString, QString, std::optional<QString>) { co_return true; }
QCoro::Task<> UserProvider::logout() { co_return; }
QCoro::Task<> UserProvider::clearUserData() { co_return; }
QCoro::Task<qint64> UserProvider::refreshIntegral() { co_return m_integral; }
QCoro::Task<> UserProvider::_loadUserData() { co_return; }
QCoro::Task<> UserProvider::endSession() { co_return; }
UserDataUpdate UserDataUpdate::fromUserJson(const QJsonObject &) { return {}; }
