/*
 * Keeps saved dream records as JSON texts under one preferences key, always reading and rewriting
 * the whole list. Reads for display never raise: a failed read is logged and gives an empty list.
 * Every change goes through readForChange, which raises instead of continuing when the stored list
 * could not be read. The change is then made in memory and _saveRecords writes the full list back.
 * saveDreamRecord and deleteDreamRecord turn any raised error into a logged false.
 */
#include "services/dream/dream_history_service.h"

#include "models/stored_fields.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QStringList>
#include <algorithm>

namespace {

QList<DreamRecord> parse(const QStringList &texts)
{
    return StoredFields::readList<DreamRecord>(texts, QStringLiteral("解析记录JSON失败"));
}

} // namespace

QList<DreamRecord> DreamHistoryService::getAllDreamRecords() const
{
    try {
        // A failed read is raised into this method's own catch, so it is logged like a parse error
        // and the caller gets an empty list.
        const Read<QStringList> stored = AppContext::prefs().readStringList(storageKey);
        if (stored.failed())
            throw GeneralError(storageKey + QStringLiteral(" could not be read"));
        return parse(stored.value);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取所有解梦记录失败"), errorText(e));
        // The caller cannot tell an empty history from one that could not be read; both come back
        // empty.
        return {};
    }
}

QList<DreamRecord> DreamHistoryService::readForChange() const
{
    const Read<QStringList> stored = AppContext::prefs().readStringList(storageKey);
    // Rewriting what could not be read would replace the whole history.
    if (stored.failed())
        throw GeneralError(QStringLiteral("解梦历史记录无法读取，未写入"));
    return parse(stored.value);
}

// Only readable records are written back, so a damaged entry leaves storage at the
// next change.
void DreamHistoryService::storeDreamRecord(const DreamRecord &record)
{
    QList<DreamRecord> records = readForChange();
    // Matching is by id only, and only the first record with that id is replaced.
    const auto same = std::find_if(records.begin(), records.end(),
                                   [&](const DreamRecord &r) { return r.id == record.id; });
    if (same != records.end()) {
        *same = record;
    } else {
        // Only a new id can evict. Replacing an existing record never shrinks the list, and one
        // eviction removes exactly one record. For example, 50 records plus a new id gives 50
        // again.
        if (records.size() >= maxRecords) {
            // A stable sort keeps stored order among equal savedAt values, so the earliest-stored
            // of those goes first. After an eviction the list is written back in savedAt order,
            // not in its earlier order.
            std::stable_sort(records.begin(), records.end(),
                             [](const DreamRecord &a, const DreamRecord &b) { return a.savedAt < b.savedAt; });
            records.removeFirst();
        }
        records.append(record);
    }
    // A refused write raises out of storeDreamRecord; saveDreamRecord is the variant that returns
    // false instead.
    _saveRecords(records);
}

bool DreamHistoryService::saveDreamRecord(const DreamRecord &record)
{
    try {
        storeDreamRecord(record);
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存解梦记录失败"), errorText(e));
        return false;
    }
}

bool DreamHistoryService::deleteDreamRecord(const QString &id)
{
    try {
        QList<DreamRecord> records = readForChange();
        const qsizetype before = records.size();
        // Every record with this id is removed, so duplicates go together.
        records.removeIf([&](const DreamRecord &r) { return r.id == id; });
        // When nothing matched, nothing is written, so the store is left untouched.
        if (records.size() == before)
            return false;
        _saveRecords(records);
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除解梦记录失败"), errorText(e));
        return false;
    }
}

void DreamHistoryService::_saveRecords(const QList<DreamRecord> &records)
{
    QStringList texts;
    texts.reserve(records.size());
    for (const DreamRecord &r : records)
        texts.append(QString::fromUtf8(r.toJsonText()));
    // The whole list replaces what was stored; an empty list is written as an empty list.
    if (!AppContext::prefs().setStringList(storageKey, texts))
        throw GeneralError(QStringLiteral("写入 dream_history_records 失败"));
}
