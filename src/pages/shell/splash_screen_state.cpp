/*
 * Runs the splash screen's one-time startup check: start() launches _checkAuthStatus once, which
 * waits a minimum time, restores the session through UserProvider, turns the spinner off, waits
 * again and replaces the splash with home or login. After each await the coroutine returns early
 * when the screen, or for the waits the provider, is gone.
 */
#include "pages/shell/splash_screen_state.h"

#include "main/navigator.h"
#include "providers/user_provider.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>

SplashScreenState::SplashScreenState(QObject *parent) : QObject(parent) {}

void SplashScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    spawn(_checkAuthStatus(), QStringLiteral("启动页检查登录状态失败"));
}

QCoro::Task<> SplashScreenState::_checkAuthStatus()
{
    QPointer<SplashScreenState> self(this);
    UserProvider *user = UserProvider::instance();
    if (!user) {
        AppLogger::error(QStringLiteral("启动页找不到用户状态"));
        co_return;
    }
    QPointer<UserProvider> userGuard(user);
    co_await Timing::delay(Timing::splashMinimum);
    if (!self || !userGuard)
        co_return;
    co_await user->initializeAuth();
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT loadingChanged();
    co_await Timing::delay(Timing::splashAfterLoad);
    if (!self || !userGuard)
        co_return;
    Navigator *nav = AppContext::current().navigator;
    // Without a navigator that has a context, the check ends and the splash stays shown.
    if (!nav || !nav->hasContext())
        co_return;
    nav->pushReplacementNamed(user->isLoggedIn() ? QStringLiteral("/home") : QStringLiteral("/login"));
}
