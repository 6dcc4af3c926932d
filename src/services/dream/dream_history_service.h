#pragma once

#include "models/dream/dream_record.h"

#include <QList>
#include <QString>

// Saved dream interpretations in the preferences store ("dream_history_records": a list
// of JSON texts), at most 50: the oldest by savedAt goes when a 51st is added. A list
// that is there but could not be read is never written over: the change fails instead.
class DreamHistoryService
{
public:
    static inline const QString storageKey = QStringLiteral("dream_history_records");
    static constexpr int maxRecords = 50;

    // Readable records in stored order; an unreadable entry is logged and skipped.
    QList<DreamRecord> getAllDreamRecords() const;
    // Replaces a record with the same id in place, else appends; false when not stored.
    bool saveDreamRecord(const DreamRecord &record);
    // The same, raising GeneralError with the reason when the record is not stored.
    void storeDreamRecord(const DreamRecord &record);
    // False when no record had the id or the store refused.
    bool deleteDreamRecord(const QString &id);
    // Raises when the store refuses.
    void _saveRecords(const QList<DreamRecord> &records);

private:
    // Raises GeneralError when the stored list is there but could not be read.
    QList<DreamRecord> readForChange() const;
};
