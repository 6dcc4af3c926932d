#include "pages/dream/dream_history_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/locale_provider.h"
#include "services/dream/dream_history_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"

#include <QPointer>
#include <algorithm>

namespace {
const QString kResultRoute = QStringLiteral("/dream-result");
} // namespace

DreamHistoryPageState::DreamHistoryPageState(QObject *parent)
    : QObject(parent), m_rows({"key", "userName", "preview", "date"}, QStringLiteral("key"), this)
{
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

QString DreamHistoryPageState::preview(const QString &dreamContent)
{
    // Counted in characters, so a character outside the BMP is never cut in half.
    const QList<uint> chars = dreamContent.toUcs4();
    if (chars.size() <= previewLength)
        return dreamContent;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), previewLength)
           + QStringLiteral("...");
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

void DreamHistoryPageState::_loadDreamRecords()
{
    setLoading(true);
    try {
        QList<DreamRecord> records = DreamHistoryService().getAllDreamRecords();
        // Stable, so records of the same moment keep their stored order.
        std::stable_sort(records.begin(), records.end(),
                         [](const DreamRecord &a, const DreamRecord &b) { return a.savedAt > b.savedAt; });
        showRecords(std::move(records));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载解梦历史记录失败"), errorText(e));
    }
    setLoading(false);
}

void DreamHistoryPageState::showRecords(QList<DreamRecord> records)
{
    const bool wasEmpty = m_records.isEmpty();
    m_records = std::move(records);
    updateRows();
    // The page's first frame shows the list, not an empty model.
    m_rows.flush();
    if (wasEmpty != m_records.isEmpty())
        Q_EMIT emptyChanged();
}

void DreamHistoryPageState::updateRows()
{
    const QString language = dateLanguageCode();
    QList<QVariantMap> rows;
    rows.reserve(m_records.size());
    for (const DreamRecord &r : m_records) {
        rows << QVariantMap{{QStringLiteral("key"), r.id},
                            {QStringLiteral("userName"), r.userName},
                            {QStringLiteral("preview"), preview(r.dreamContent)},
                            {QStringLiteral("date"), r.formattedDate(language)}};
    }
    m_rows.setList(std::move(rows));
}

void DreamHistoryPageState::open(const QString &id)
{
    const auto found = std::find_if(m_records.cbegin(), m_records.cend(),
                                    [&](const DreamRecord &r) { return r.id == id; });
    if (found == m_records.cend())
        return;
    AppContext::nav().pushNamed(kResultRoute,
                                QVariantMap{{QStringLiteral("record"), found->toJson().toVariantMap()}});
}

void DreamHistoryPageState::confirmDelete(const QString &id) { spawn(_showDeleteConfirmation(id)); }

QCoro::Task<> DreamHistoryPageState::_showDeleteConfirmation(QString id)
{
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
        if (!DreamHistoryService().deleteDreamRecord(id))
            return;
        QList<DreamRecord> rest = m_records;
        rest.removeIf([&](const DreamRecord &r) { return r.id == id; });
        showRecords(std::move(rest));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除解梦历史记录失败"), errorText(e));
    }
}
