/*
 * Keeps pending dream tasks as JSON texts under one preferences key, always rewriting the whole
 * list. getAll logs a failed read but still parses the returned value. Changes read through
 * readForChange, which raises on a failed read. They edit the list in memory and write it back,
 * and write raises when the store refuses. Each public change catches these errors and reports
 * them as a logged false.
 */
#include "services/dream/pending_dream_service.h"

#include "models/stored_fields.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <algorithm>

namespace {

QList<PendingDream> parse(const QStringList &texts)
{
    return StoredFields::readList<PendingDream>(texts, QStringLiteral("解析待取解梦任务失败"));
}

} // namespace

QList<PendingDream> PendingDreamService::getAll() const
{
    const Read<QStringList> stored = AppContext::prefs().readStringList(storageKey);
    if (stored.failed())
        AppLogger::error(QStringLiteral("读取待取解梦任务失败"), storageKey + QStringLiteral(" could not be read"));
    // Unlike readForChange, a failed read does not stop here; the logged failure is followed by
    // parsing whatever value came back.
    return parse(stored.value);
}

QList<PendingDream> PendingDreamService::readForChange() const
{
    const Read<QStringList> stored = AppContext::prefs().readStringList(storageKey);
    if (stored.failed())
        throw GeneralError(QStringLiteral("待取解梦任务无法读取，未写入"));
    return parse(stored.value);
}

void PendingDreamService::write(const QList<PendingDream> &entries)
{
    QStringList texts;
    texts.reserve(entries.size());
    for (const PendingDream &p : entries)
        texts.append(QString::fromUtf8(p.toJsonText()));
    if (!AppContext::prefs().setStringList(storageKey, texts))
        throw GeneralError(QStringLiteral("写入 dream_pending_requests 失败"));
}

bool PendingDreamService::add(const PendingDream &pending)
{
    try {
        QList<PendingDream> entries = readForChange();
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const PendingDream &p) { return p.taskId == pending.taskId; });
        if (same != entries.end()) {
            *same = pending;
        } else {
            // A new task sorts the whole list by submittedAt, so the list is written back in
            // submission order. Ties keep their stored order.
            std::stable_sort(entries.begin(), entries.end(), [](const PendingDream &a, const PendingDream &b) {
                return a.submittedAt < b.submittedAt;
            });
            // The loop trims until there is room, so after the append at most maxPending remain.
            // For example, 20 entries drop to 19 and become 20 again; 25 entries lose 6.
            while (entries.size() >= maxPending) {
                AppLogger::warning(QStringLiteral("待取解梦任务过多，放弃最早的: ") + entries.first().taskId);
                entries.removeFirst();
            }
            entries.append(pending);
        }
        write(entries);
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存待取解梦任务失败: ") + pending.taskId, errorText(e));
        return false;
    }
}

bool PendingDreamService::setResult(const QString &taskId, const QJsonObject &result)
{
    try {
        QList<PendingDream> entries = readForChange();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const PendingDream &p) { return p.taskId == taskId; });
        if (found == entries.end())
            return false;
        // Only the first entry with this task id gets the result.
        found->result = result;
        write(entries);
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存待取解梦任务失败: ") + taskId, errorText(e));
        return false;
    }
}

bool PendingDreamService::remove(const QString &taskId)
{
    try {
        QList<PendingDream> entries = readForChange();
        // removeIf returns the number removed. At zero nothing is written and the call reports
        // false; any duplicates are removed together.
        if (entries.removeIf([&](const PendingDream &p) { return p.taskId == taskId; }) == 0)
            return false;
        write(entries);
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("移除待取解梦任务失败: ") + taskId, errorText(e));
        return false;
    }
}
