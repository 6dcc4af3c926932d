/*
 * Polls the server for pending dream tasks that have no result yet, one task at a time. start lets
 * only one check run: it is held in a function-local QPointer and handed back while it is alive.
 * run works from a snapshot of the pending list. A completed task's data is stored with its entry.
 * A task whose reply has status false, or task status error or not_found, is removed and a credit
 * refresh is signalled. Any other answer, or a failed call, leaves the entry for the next check.
 */
#include "services/dream/pending_dream_check.h"

#include "services/api/api_service.h"
#include "services/dream/pending_dream_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QJsonObject>
#include <QPointer>
#include <algorithm>

namespace {

// The QPointer turns null once the check object is destroyed, which lets the next start create a
// new one.
QPointer<PendingDreamCheck> &current()
{
    static QPointer<PendingDreamCheck> check;
    return check;
}

bool waiting(const PendingDream &p) { return !p.result; }

} // namespace

PendingDreamCheck *PendingDreamCheck::start()
{
    if (current())
        return current();
    // This read only decides whether to start; run reads the list again itself.
    const QList<PendingDream> pending = PendingDreamService().getAll();
    if (std::none_of(pending.cbegin(), pending.cend(), waiting))
        return nullptr;
    auto *check = new PendingDreamCheck;
    current() = check;
    spawnDetached(check, check->run(), QStringLiteral("检查待取解梦任务失败"));
    return check;
}

QCoro::Task<> PendingDreamCheck::run()
{
    // Entries added while the check runs are not seen until the next check.
    const QList<PendingDream> entries = PendingDreamService().getAll();
    for (const PendingDream &entry : entries) {
        if (!waiting(entry))
            continue;
        QJsonObject reply;
        try {
            // Requests are awaited one after another, so tasks are asked about in stored order.
            reply = co_await ApiService::instance().getDreamAnalysisById(entry.taskId, this);
        } catch (const std::exception &e) {
            // Unanswered: it stays pending for the next look.
            AppLogger::error(QStringLiteral("获取待取解梦结果失败: ") + entry.taskId, errorText(e));
            continue;
        }
        // A missing status, or status true with any other task status such as "running", matches
        // neither branch, and the entry stays pending.
        const QJsonValue status = reply.value(QStringLiteral("status"));
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        const QString taskStatus = data.value(QStringLiteral("status")).toString();
        QString gone;
        if (status == QJsonValue(false))
            gone = QStringLiteral("status false");
        else if (status == QJsonValue(true) &&
                 (taskStatus == QLatin1String("error") || taskStatus == QLatin1String("not_found")))
            gone = taskStatus;

        if (status == QJsonValue(true) && taskStatus == QLatin1String("completed")) {
            // False when the entry was removed or could not be written meanwhile; then no change
            // is signalled.
            if (PendingDreamService().setResult(entry.taskId, data))
                Q_EMIT changed();
        } else if (!gone.isEmpty()) {
            // The credit refresh below is emitted even when the entry was already gone.
            if (PendingDreamService().remove(entry.taskId)) {
                AppLogger::info(QStringLiteral("解梦任务未完成，不再等待: ") + entry.taskId + QStringLiteral(" (") +
                                gone + u')');
                Q_EMIT changed();
            }
            // A task that failed may have been refunded.
            Q_EMIT SessionEvents::instance().creditsChanged();
        }
    }
}
