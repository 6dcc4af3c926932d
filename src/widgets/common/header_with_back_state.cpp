/*
 * Shows a loading message, asks UserProvider for a fresh points balance, then shows either the
 * balance or a failure message. refresh starts this as a spawned task, so QML does not wait on it.
 */
#include "widgets/common/header_with_back_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/user_provider.h"
#include "utils/app_context.h"
#include "utils/spawn.h"

#include <QPointer>

namespace {
constexpr int kShortMessageMs = 1000;
constexpr int kResultMessageMs = 2000;
} // namespace

void HeaderWithBackState::refresh()
{
    spawn(refreshCredits(), QStringLiteral("刷新积分失败"));
}

QCoro::Task<> HeaderWithBackState::refreshCredits()
{
    // The QPointer notices if this object is deleted during the await, so nothing after it runs on
    // a dead object.
    QPointer<HeaderWithBackState> self(this);
    Navigator *nav = AppContext::current().navigator;
    UserProvider *user = UserProvider::instance();
    // Without a navigator or a user provider, no message is shown at all.
    if (!nav || !user)
        co_return;
    nav->showMessageBar(tr3(u"正在加载...", u"正在加載...", u"Loading..."), MessageKind::Info, kShortMessageMs);
    // Three failed attempts keep the old balance: that is a failure, not a result.
    const std::optional<qint64> balance = co_await user->tryRefreshIntegral();
    if (!self)
        co_return;
    if (balance)
        nav->showMessageBar(tr3(u"积分", u"積分", u"Points") + QStringLiteral(": ") + QString::number(*balance),
                            MessageKind::Info, kResultMessageMs);
    else
        nav->showMessageBar(tr3(u"积分刷新失败", u"積分刷新失敗", u"Failed to refresh points"), MessageKind::Error,
                            kResultMessageMs);
}
