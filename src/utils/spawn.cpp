#include "utils/spawn.h"

#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone &) {
        // The page that owned the call or wait has closed: nothing left to do.
    } catch (const std::exception &e) {
        AppLogger::error(what.isEmpty() ? QStringLiteral("未处理的异步错误") : what, errorText(e));
    } catch (...) {
        AppLogger::error(what.isEmpty() ? QStringLiteral("未处理的异步错误") : what,
                         QStringLiteral("unknown error"));
    }
}

QCoro::Task<> releasedAfter(QCoro::Task<> task, QPointer<QObject> runner)
{
    const auto release = qScopeGuard([runner] {
        if (runner)
            runner->deleteLater();
    });
    co_await std::move(task);
}
} // namespace

void spawn(QCoro::Task<> task, QString what)
{
    // The wrapper task starts eagerly and owns the inner one until it finishes.
    auto t = guarded(std::move(task), std::move(what));
    Q_UNUSED(t);
}

QObject *processOwner()
{
    static QPointer<QObject> owner;
    if (!owner)
        owner = new QObject(QCoreApplication::instance());
    return owner;
}

namespace {
QPointer<QObject> &currentSession()
{
    static QPointer<QObject> owner;
    return owner;
}
} // namespace

QObject *sessionOwner()
{
    QPointer<QObject> &owner = currentSession();
    if (!owner)
        owner = new QObject(QCoreApplication::instance());
    return owner;
}

void endSessionWork()
{
    // Deleted at once, not later: the caller goes on to switch or wipe the account's
    // records, and nothing of this session may write after that.
    delete currentSession().data();
}

void spawnDetached(QObject *runner, QCoro::Task<> task, QString what)
{
    runner->setParent(sessionOwner());
    spawn(releasedAfter(std::move(task), QPointer<QObject>(runner)), std::move(what));
}
