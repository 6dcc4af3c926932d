/*
 * Turns the chart list that the view passes in into a grouped history. setResults keeps the raw
 * list, and _organizeData sorts the charts newest first and groups them by exact name and gender,
 * so that the person with the newest chart comes first. One map per group then becomes a row of
 * the keyed list model. Rows are keyed by keyOf, so toggle can update one row's expanded flag in
 * place. Group indices from QML index both _groups and _expanded, which are rebuilt together on
 * each setResults and stay parallel.
 */
#include "widgets/chart/bazi_history_dialog_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"

#include <algorithm>

// The role names follow the Role enum's order, and "key" names the map field that identifies a
// row.
BaziHistoryDialogState::BaziHistoryDialogState(QObject *parent)
    : QObject(parent), m_items({"title", "count", "lunarDate", "createdAt", "zodiac", "expanded", "multiple"},
                               QStringLiteral("key"), this)
{
    if (LocaleProvider *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, &BaziHistoryDialogState::languageChanged);
}

// Zero-padded date and 24-hour time to the minute, the form CreatedAtRole and the expanded entries
// show.
QString BaziHistoryDialogState::formatTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString BaziHistoryDialogState::titleText() const { return tr3(u"八字排盘", u"八字排盤", u"BaZi Calculator"); }
QString BaziHistoryDialogState::noDataText() const { return tr3(u"暂无数据", u"暫無數據", u"No data available"); }
QString BaziHistoryDialogState::cancelText() const { return tr3(u"取消", u"取消", u"Cancel"); }

void BaziHistoryDialogState::setResults(const QVariantList &results)
{
    QList<BaziResult> list;
    list.reserve(results.size());
    for (const QVariant &item : results) {
        // Items that cannot convert to BaziResult are left out of the groups but kept in m_input,
        // so results() returns exactly what was set.
        if (item.canConvert<BaziResult>())
            list << item.value<BaziResult>();
    }
    m_input = results;
    _organizeData(std::move(list));
    QList<QVariantMap> rows;
    rows.reserve(_groups.size());
    for (int group = 0; group < _groups.size(); ++group)
        rows << rowOf(group);
    // The whole list is replaced and flushed at once, and resultsChanged then also updates the
    // empty property.
    m_items.setList(std::move(rows));
    m_items.flush();
    Q_EMIT resultsChanged();
}

void BaziHistoryDialogState::_organizeData(QList<BaziResult> results)
{
    // Stable, so charts of the same minute keep the order they were saved in.
    std::stable_sort(results.begin(), results.end(),
                     [](const BaziResult &a, const BaziResult &b) { return a.createdAt > b.createdAt; });
    _groups.clear();
    // Groups are added in the order their first chart appears in the sorted list; each lookup is
    // linear, so n charts in g groups cost up to n·g comparisons.
    for (BaziResult &result : results) {
        auto group = std::find_if(_groups.begin(), _groups.end(), [&](const Group &g) {
            return g.name == result.name && g.gender == result.gender;
        });
        if (group == _groups.end())
            group = _groups.insert(_groups.end(), Group{result.name, result.gender, {}});
        group->results << std::move(result);
    }
    // Every regrouping collapses all rows.
    _expanded = QList<bool>(_groups.size(), false);
}

bool BaziHistoryDialogState::isExpanded(int group) const { return validGroup(group) && _expanded.at(group); }

QVariant BaziHistoryDialogState::pressGroup(int group)
{
    if (!validGroup(group))
        return {};
    // A group with one chart answers that chart directly, while a larger group toggles and answers
    // an invalid QVariant.
    if (_groups.at(group).results.size() == 1)
        return newestOf(group);
    toggle(group);
    return {};
}

void BaziHistoryDialogState::toggle(int group)
{
    if (!validGroup(group))
        return;
    _expanded[group] = !_expanded.at(group);
    // Only the expanded role of the row with this key changes, and the view keeps the other rows
    // as they are.
    m_items.updateRow(keyOf(_groups.at(group)), {{QStringLiteral("expanded"), _expanded.at(group)}});
    // A press shows its answer at once.
    m_items.flush();
}

QVariant BaziHistoryDialogState::newestOf(int group) const { return resultFor(group, 0); }

QVariant BaziHistoryDialogState::resultFor(int group, int row) const
{
    // An out-of-range group or row yields an invalid QVariant, and row 0 is the newest chart.
    if (!validGroup(group) || row < 0 || row >= _groups.at(group).results.size())
        return {};
    return QVariant::fromValue(_groups.at(group).results.at(row));
}

QVariantList BaziHistoryDialogState::entriesOf(int group) const
{
    QVariantList entries;
    if (!validGroup(group))
        return entries;
    for (const BaziResult &r : _groups.at(group).results) {
        entries << QVariantMap{{QStringLiteral("lunarDate"), r.lunarDate},
                               {QStringLiteral("createdAt"), formatTime(r.createdAt)},
                               {QStringLiteral("zodiac"), r.zodiac}};
    }
    return entries;
}

// The pair itself, so that a "|" inside a name cannot merge two people.
QString BaziHistoryDialogState::keyOf(const Group &group)
{
    // The length prefix keeps keys apart: name "ab" with gender "c" gives "2:abc", while name "a"
    // with gender "bc" gives "1:abc".
    return QString::number(group.name.size()) + QLatin1Char(':') + group.name + group.gender;
}

QVariantMap BaziHistoryDialogState::rowOf(int group) const
{
    const Group &g = _groups.at(group);
    // Each group holds at least one chart, because a group is only created when a chart is added
    // to it.
    const BaziResult &newest = g.results.constFirst();
    return {{QStringLiteral("key"), keyOf(g)},
            {QStringLiteral("title"), QStringLiteral("%1 (%2)").arg(g.name, g.gender)},
            {QStringLiteral("count"), int(g.results.size())},
            {QStringLiteral("lunarDate"), newest.lunarDate},
            {QStringLiteral("createdAt"), formatTime(newest.createdAt)},
            {QStringLiteral("zodiac"), newest.zodiac},
            {QStringLiteral("expanded"), _expanded.at(group)},
            {QStringLiteral("multiple"), g.results.size() > 1}};
}
