/*
 * Stores chart results in the preferences store as JSON texts. Each save writes the newest text
 * under the last-result key and appends it to a capped history list; reads return that list oldest
 * first through StoredFields::readList. A save reads the list before writing anything and refuses
 * when that read failed. Every save failure is logged and reported as false. Clearing removes both
 * keys and raises when either removal is refused.
 */
#include "services/chart/bazi_result_service.h"

#include "models/stored_fields.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
const QString kResultsKey = QStringLiteral("bazi_results");
const QString kLastKey = QStringLiteral("last_bazi_result");
} // namespace

BaziResultService &BaziResultService::instance()
{
    static BaziResultService service;
    return service;
}

bool BaziResultService::saveBaziResult(const BaziResult &result)
{
    try {
        const QString json = result.toJsonString();
        // Read first: a list that could not be read would be replaced by this one result.
        const Read<QStringList> stored = AppContext::prefs().readStringList(kResultsKey);
        if (stored.failed())
            throw GeneralError(QStringLiteral("bazi_results 无法读取，未写入"));
        if (!AppContext::prefs().setString(kLastKey, json))
            throw GeneralError(QStringLiteral("写入 last_bazi_result 失败"));
        QStringList list = stored.value;
        // full is taken before the append, so a list under the limit is never trimmed. With 20
        // stored, the list grows to 21 and then drops the oldest, back to 20.
        const bool full = list.size() >= maxResults;
        list.append(json);
        // Drop from the front until the newest 20 remain (a list that somehow grew
        // past the limit shrinks back to it).
        while (full && list.size() > maxResults)
            list.removeFirst();
        if (!AppContext::prefs().setStringList(kResultsKey, list))
            throw GeneralError(QStringLiteral("写入 bazi_results 失败"));
        return true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("JSON处理或SharedPreferences操作失败"), errorText(e));
        AppLogger::error(QStringLiteral("保存八字排盘结果失败"), errorText(e));
        return false;
    }
}

QList<BaziResult> BaziResultService::getAllBaziResults() const
{
    const Read<QStringList> stored = AppContext::prefs().readStringList(kResultsKey);
    // A failed read is logged, not raised; whatever stored.value holds is still decoded.
    if (stored.failed())
        AppLogger::error(QStringLiteral("获取所有八字排盘结果失败"), kResultsKey + QStringLiteral(" could not be read"));
    return StoredFields::readList<BaziResult>(stored.value, QStringLiteral("获取所有八字排盘结果失败"));
}

void BaziResultService::clearAllBaziResults()
{
    // Both removals run before the check, so a refused first removal does not stop the second.
    const bool listRemoved = AppContext::prefs().remove(kResultsKey);
    const bool lastRemoved = AppContext::prefs().remove(kLastKey);
    if (!listRemoved || !lastRemoved) {
        const QString why = QStringLiteral("preferences store refused the removal");
        AppLogger::error(QStringLiteral("清除所有八字排盘结果失败"), why);
        throw GeneralError(QStringLiteral("清除所有八字排盘结果失败: ") + why);
    }
}
