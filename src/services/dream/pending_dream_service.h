#pragma once

#include "models/dream/pending_dream.h"

#include <QList>
#include <QString>

// Dream interpretations paid for and not yet saved, in the preferences store
// ("dream_pending_requests": a list of JSON texts, oldest first), at most 20: the
// oldest by submission goes when a 21st is added. A list that could not be read is
// never written over.
class PendingDreamService
{
public:
    static inline const QString storageKey = QStringLiteral("dream_pending_requests");
    static constexpr int maxPending = 20;

    // Readable entries in stored order; a damaged entry is logged and skipped.
    QList<PendingDream> getAll() const;
    // Replaces an entry of the same task, else appends; false when not stored (logged).
    bool add(const PendingDream &pending);
    // Keeps the finished task's interpretation with its entry; false when the task is
    // not pending or the store refused.
    bool setResult(const QString &taskId, const QJsonObject &result);
    // False when the task was not pending or the store refused.
    bool remove(const QString &taskId);

private:
    // Raises GeneralError when the stored list is there but could not be read.
    QList<PendingDream> readForChange() const;
    // Raises GeneralError when the store refuses.
    void write(const QList<PendingDream> &entries);
};
