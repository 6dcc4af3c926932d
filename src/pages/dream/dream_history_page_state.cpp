/*
 * Builds the dream history list from two stores: saved records, and pending tasks whose result has
 * arrived but was not saved. _loadDreamRecords reads and sorts both, and showRecords keeps them
 * and refreshes the keyed rows. updateRows merges the two lists into one newest-first list whose
 * keys tell them apart by pendingKeyPrefix. open and delete split on that same prefix: a pending
 * key opens the result page with its kept result, and a record key opens it with the record's
 * JSON. Deletion happens only after the dialog answers true, and then rebuilds the rows from a
 * copy without the deleted item.
 */
#include "pages/dream/dream_history_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/locale_provider.h"
#include "services/dream/dream_history_service.h"
#include "services/dream/pending_dream_check.h"
#include "services/dream/pending_dream_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"
#include "utils/text_cut.h"
#include "utils/text_cut.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace {
// Saved records and unsaved results open on this same route; only the arguments differ.
const QString kResultRoute = QStringLiteral("/dream-result");
} // namespace

DreamHistoryPageState::DreamHistoryPageState(QObject *parent)
    : QObject(parent), m_rows({"key", "userName", "preview", "date", "unsaved"}, QStringLiteral("key"), this)
{
    // Without a locale provider the rows keep the date pattern they were first built with.
    if (LocaleProvider *locale = LocaleProvider::instance()) {
        connect(locale, &LocaleProvider::uiLanguageChanged, this, [this] {
            // The date pattern follows the language: only the date role changes.
            updateRows();
            Q_EMIT languageChanged();
        });
    }
}

QString DreamHistoryPageState::titleText() const { return tr3(u"解梦历史", u"解夢歷史", u"Dream History"); }
QString DreamHistoryPageState::emptyText() const { return tr3(u"暂无解梦历史", u"暫無解夢歷史", u"No Dream History"); }
QString DreamHistoryPageState::emptyHintText() const
{
    return tr3(u"保存解梦结果后将在此处显示", u"保存解夢結果後將在此處顯示",
               u"Save dream analysis results to view them here");
}
QString DreamHistoryPageState::deleteText() const { return tr3(u"删除", u"刪除", u"Delete"); }
QString DreamHistoryPageState::unsavedText() const { return tr3(u"未保存", u"未保存", u"Not saved"); }

QString DreamHistoryPageState::preview(const QString &dreamContent)
{
    return cutToCharacters(dreamContent, previewLength);
}

QString DreamHistoryPageState::dateLanguageCode()
{
    return currentUiLanguage() == UiLanguage::En ? QStringLiteral("en") : QStringLiteral("zh");
}

void DreamHistoryPageState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void DreamHistoryPageState::load()
{
    // If start() hands back the same check object again, UniqueConnection keeps one reload per
    // change instead of one per load() call.
    _loadDreamRecords();
    // Tasks paid for and still running: the server may have finished them meanwhile.
    if (PendingDreamCheck *check = PendingDreamCheck::start())
        connect(check, &PendingDreamCheck::changed, this, &DreamHistoryPageState::_loadDreamRecords,
                Qt::UniqueConnection);
}

void DreamHistoryPageState::returned()
{
    // std::exchange clears the flag while reading it, so only the first return after opening an
    // unsaved result reloads; returning from a saved record reloads nothing.
    if (std::exchange(m_openedUnsaved, false))
        _loadDreamRecords();
}

void DreamHistoryPageState::_loadDreamRecords()
{
    // The matching setLoading(false) comes after the catch, so loading ends whether reading
    // succeeded or threw a std::exception.
    setLoading(true);
    try {
        QList<DreamRecord> records = DreamHistoryService().getAllDreamRecords();
        // Stable, so records of the same moment keep their stored order.
        std::stable_sort(records.begin(), records.end(),
                         [](const DreamRecord &a, const DreamRecord &b) { return a.savedAt > b.savedAt; });
        QList<PendingDream> unsaved = PendingDreamService().getAll();
        // A pending task without a result is still running and is left out; only finished, unsaved
        // ones are listed.
        unsaved.removeIf([](const PendingDream &p) { return !p.result; });
        std::stable_sort(unsaved.begin(), unsaved.end(),
                         [](const PendingDream &a, const PendingDream &b) { return a.submittedAt > b.submittedAt; });
        showRecords(std::move(records), std::move(unsaved));
    } catch (const std::exception &e) {
        // On failure the rows already shown stay as they were and the error is only logged.
        AppLogger::error(QStringLiteral("加载解梦历史记录失败"), errorText(e));
    }
    setLoading(false);
}

void DreamHistoryPageState::showRecords(QList<DreamRecord> records, QList<PendingDream> unsaved)
{
    // Read before the lists are replaced, so emptyChanged fires only on a real change, e.g.
    // deleting the last row turns it from false to true.
    const bool wasEmpty = isEmpty();
    m_records = std::move(records);
    m_unsaved = std::move(unsaved);
    updateRows();
    // The page's first frame shows the list, not an empty model.
    m_rows.flush();
    if (wasEmpty != isEmpty())
        Q_EMIT emptyChanged();
}

void DreamHistoryPageState::updateRows()
{
    const QString language = dateLanguageCode();
    // Both lists newest first, merged by their time.
    QList<std::pair<QDateTime, QVariantMap>> rows;
    // The two lists are appended one after the other, so the merged order comes from the sort
    // below.
    rows.reserve(m_records.size() + m_unsaved.size());
    for (const DreamRecord &r : m_records) {
        rows.append({r.savedAt, QVariantMap{{QStringLiteral("key"), r.id},
                                            {QStringLiteral("userName"), TextCut::name(r.userName)},
                                            {QStringLiteral("preview"), preview(r.dreamContent)},
                                            {QStringLiteral("date"), r.formattedDate(language)},
                                            {QStringLiteral("unsaved"), false}}});
    }
    for (const PendingDream &p : m_unsaved) {
        // A pending dream has only a submit time, so a DreamRecord holding just savedAt lends it
        // the same date formatting the records use.
        const DreamRecord when{.savedAt = p.submittedAt};
        // The prefix keeps a task id from colliding with a record id: task "42" becomes the key
        // "pending_42".
        rows.append({p.submittedAt, QVariantMap{{QStringLiteral("key"), pendingKeyPrefix + p.taskId},
                                                {QStringLiteral("userName"), TextCut::name(p.userName)},
                                                {QStringLiteral("preview"), preview(p.dreamContent)},
                                                {QStringLiteral("date"), when.formattedDate(language)},
                                                {QStringLiteral("unsaved"), true}}});
    }
    // Each input list is newest first, but their times interleave. The stable sort keeps a record
    // ahead of a pending item with the same time, because records were appended first.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QVariantMap> list;
    list.reserve(rows.size());
    for (auto &row : rows)
        list.append(std::move(row.second));
    m_rows.setList(std::move(list));
}

void DreamHistoryPageState::open(const QString &id)
{
    if (id.startsWith(pendingKeyPrefix)) {
        // Stripping the prefix gives back the task id, e.g. "pending_42" gives "42".
        const QString task = id.mid(pendingKeyPrefix.size());
        const auto found = std::find_if(m_unsaved.cbegin(), m_unsaved.cend(),
                                        [&](const PendingDream &p) { return p.taskId == task; });
        if (found == m_unsaved.cend())
            return;
        // Set before pushing, so that returned() reloads afterwards; the result page may save this
        // item and remove it from the pending store.
        m_openedUnsaved = true;
        // The result page shows it at once and saves it on request.
        AppContext::nav().pushNamed(kResultRoute, QVariantMap{{QStringLiteral("requestId"), found->taskId},
                                                              {QStringLiteral("dreamContent"), found->dreamContent},
                                                              {QStringLiteral("name"), found->userName},
                                                              {QStringLiteral("gender"), found->gender},
                                                              {QStringLiteral("birthDate"), found->birthDate},
                                                              {QStringLiteral("result"),
                                                               found->result->toVariantMap()}});
        return;
    }
    const auto found = std::find_if(m_records.cbegin(), m_records.cend(),
                                    [&](const DreamRecord &r) { return r.id == id; });
    // An id no longer in the page's copy, for example one deleted meanwhile, opens nothing.
    if (found == m_records.cend())
        return;
    AppContext::nav().pushNamed(kResultRoute,
                                QVariantMap{{QStringLiteral("record"), found->toJson().toVariantMap()}});
}

// spawn lets the QML call return at once; the dialog's answer arrives later in the coroutine.
void DreamHistoryPageState::confirmDelete(const QString &id) { spawn(_showDeleteConfirmation(id)); }

QCoro::Task<> DreamHistoryPageState::_showDeleteConfirmation(QString id)
{
    // The page can be destroyed while the dialog is open; the guard is checked after the await.
    const QPointer<DreamHistoryPageState> self(this);
    DialogRequest request{QStringLiteral("ConfirmDialog"),
                          {{QStringLiteral("title"), tr3(u"删除确认", u"刪除確認", u"Delete Confirmation")},
                           {QStringLiteral("content"), tr3(u"确定要删除这条解梦记录吗？", u"確定要刪除這條解夢記錄嗎？",
                                                          u"Are you sure you want to delete this dream record?")},
                           {QStringLiteral("confirmText"), deleteText()},
                           {QStringLiteral("cancelText"), tr3(u"取消", u"取消", u"Cancel")}}};
    const QVariant answer = co_await AppContext::nav().showDialog(std::move(request));
    // Only an explicit yes deletes; a dismissed dialog answers nothing.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool())
        co_return;
    _deleteDreamRecord(id);
}

void DreamHistoryPageState::_deleteDreamRecord(const QString &id)
{
    try {
        if (id.startsWith(pendingKeyPrefix)) {
            const QString task = id.mid(pendingKeyPrefix.size());
            // If the store reports that nothing was removed, the rows are left untouched.
            if (!PendingDreamService().remove(task))
                return;
            // The copy without the task goes through showRecords, so the rows and the empty state
            // refresh as after a load, without reading the stores again.
            QList<PendingDream> rest = m_unsaved;
            rest.removeIf([&](const PendingDream &p) { return p.taskId == task; });
            showRecords(m_records, std::move(rest));
            return;
        }
        if (!DreamHistoryService().deleteDreamRecord(id))
            return;
        // Same pattern for saved records: the service deletes first, and only then does the page
        // drop its own copy.
        QList<DreamRecord> rest = m_records;
        rest.removeIf([&](const DreamRecord &r) { return r.id == id; });
        showRecords(std::move(rest), m_unsaved);
    } catch (const std::exception &e) {
        // A failed delete is only logged, and the list keeps the item.
        AppLogger::error(QStringLiteral("删除解梦历史记录失败"), errorText(e));
    }
}
