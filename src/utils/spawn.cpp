#include "utils/spawn.h"

#include "utils/app_error.h"
#include "utils/app_logger.h"

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        AppLogger::error(what.isEmpty() ? QStringLiteral("未处理的异步错误") : what, errorText(e));
    } catch (...) {
        AppLogger::error(what.isEmpty() ? QStringLiteral("未处理的异步错误") : what,
                         QStringLiteral("unknown error"));
    }
}
} // namespace

void spawn(QCoro::Task<> task, QString what)
{
    // The wrapper task starts eagerly and owns the inner one until it finishes.
    auto t = guarded(std::move(task), std::move(what));
    Q_UNUSED(t);
}
