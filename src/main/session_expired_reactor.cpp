/*
 * Each sessionExpired announcement starts a coroutine of its own. If a navigator is installed and
 * a screen is shown, that coroutine opens a non-dismissible session-expired dialog in the UI
 * language, and replaces the current route with /login when the dialog answers true.
 */
#include "main/session_expired_reactor.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "utils/app_context.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

SessionExpiredReactor::SessionExpiredReactor(QObject *parent) : QObject(parent)
{
    connect(&SessionEvents::instance(), &SessionEvents::sessionExpired, this,
            [] { spawn(offerLogin(), QStringLiteral("会话过期处理失败")); });
}

QCoro::Task<> SessionExpiredReactor::offerLogin()
{
    // A QPointer, so that if the navigator is destroyed while the task is suspended, the later
    // checks see null instead of a dangling pointer.
    QPointer<Navigator> nav = AppContext::isInstalled() ? AppContext::current().navigator : nullptr;
    if (!nav || !nav->hasContext())
        co_return;

    // The dialog opens as a step of its own, after whatever is handling the reply.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    // A zero-millisecond single-shot timer resumes the task on a later pass of the event loop.
    co_await tick;
    // Checked again after the wait, because the view may have detached or the navigator gone away
    // in the meantime.
    if (!nav || !nav->hasContext())
        co_return;

    const UiLanguage lang = nav->language();
    DialogRequest dialog;
    dialog.name = QStringLiteral("SessionExpiredDialog");
    dialog.properties.insert(QStringLiteral("title"),
                             tr3(lang, QStringLiteral("会话已过期"), QStringLiteral("會話已過期"),
                                 QStringLiteral("Session Expired")));
    dialog.properties.insert(QStringLiteral("message"),
                             tr3(lang, QStringLiteral("请重新登录"), QStringLiteral("請重新登錄"),
                                 QStringLiteral("Please login again")));
    dialog.properties.insert(
        QStringLiteral("buttonText"),
        tr3(lang, QStringLiteral("登录"), QStringLiteral("登錄"), QStringLiteral("Login")));
    dialog.dismissible = false;
    // A dialog closed with its view torn down answers an invalid QVariant, and toBool turns that
    // into false.
    const QVariant answer = co_await nav->showDialog(std::move(dialog));
    // Only the button leads on; a dialog closed with its screen torn down does not.
    if (answer.toBool() && nav && nav->hasContext())
        nav->pushReplacementNamed(QStringLiteral("/login"));
}
