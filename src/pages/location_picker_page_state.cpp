/*
 * Walks the user through picking a country, then a province or state, then a city, ending at a
 * confirm step, with a searchable list at each level. LocationListModel holds one level's full
 * list plus increasing row indices into it; a new level resets the model, while a new search on
 * the same level is applied as row removals and insertions. LocationPickerPageState's load()
 * starts the address load once, then each choice clears the levels below it through clearFrom,
 * asks AddressService for the next level's list and calls show(), which drops the search and
 * refilters. _goBack returns to the last level actually shown, and the texts follow the current
 * locale.
 */
#include "pages/location_picker_page_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "services/address_service.h"
#include "utils/spawn.h"

#include <QPointer>

// ---- LocationListModel ----------------------------------------------------------

LocationListModel::LocationListModel(QObject *parent) : QAbstractListModel(parent) {}

void LocationListModel::show(const QList<AddressData> &items, const QList<int> &rows)
{
    // Same level (the lists share their data, so this is a pointer compare): diff.
    if (items == m_items) {
        applyRows(rows);
        return;
    }
    // The row count is taken first so countChanged fires only when the number of shown rows really
    // differs.
    const int before = m_rows.size();
    beginResetModel();
    m_items = items;
    m_rows = rows;
    endResetModel();
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

void LocationListModel::applyRows(const QList<int> &rows)
{
    // Both lists are increasing source indices: one walk finds the runs to remove
    // and to insert.
    const int before = m_rows.size();
    qsizetype i = 0, j = 0;
    while (i < m_rows.size() || j < rows.size()) {
        // Equal heads are a row kept in both lists. Example: old [0,2,3,5] to new [0,3,4] keeps 0,
        // removes 2, keeps 3, inserts 4 before 5, then removes 5, leaving [0,3,4].
        if (j < rows.size() && i < m_rows.size() && m_rows[i] == rows[j]) {
            ++i;
            ++j;
        } else if (j == rows.size() || (i < m_rows.size() && m_rows[i] < rows[j])) {
            // Old rows below the next new index, or all that remain once the new list is used up,
            // go as one run; i stays put because the following rows shift down into it.
            qsizetype end = i;
            while (end < m_rows.size() && (j == rows.size() || m_rows[end] < rows[j]))
                ++end;
            beginRemoveRows({}, int(i), int(end - 1));
            m_rows.remove(i, end - i);
            endRemoveRows();
        } else {
            // New indices below the next old row, or all that remain once the old list is used up,
            // are inserted as one run at i, after which i moves past them to meet the same old row
            // again.
            const qsizetype from = j;
            while (j < rows.size() && (i == m_rows.size() || rows[j] < m_rows[i]))
                ++j;
            beginInsertRows({}, int(i), int(i + (j - from) - 1));
            // Zeros open the gap inside the begin/end pair, and the copy fills it with the run's
            // indices.
            m_rows.insert(i, j - from, 0);
            std::copy(rows.begin() + from, rows.begin() + j, m_rows.begin() + i);
            endInsertRows();
            i += j - from;
        }
    }
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

// Resolves each shown index to its entry, so the result follows the view's order, not the full
// list's.
QList<AddressData> LocationListModel::shown() const
{
    QList<AddressData> list;
    list.reserve(m_rows.size());
    for (int row : m_rows)
        list.append(m_items.at(row));
    return list;
}

int LocationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LocationListModel::data(const QModelIndex &index, int role) const
{
    // NameRole and Qt::DisplayRole give the same name, so plain views and delegates using "name"
    // read the same text.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AddressData &item = at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return item.name;
    case CodeRole:
        return item.code;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationListModel::roleNames() const
{
    return {{NameRole, "name"}, {CodeRole, "code"}};
}

// ---- LocationPickerPageState ------------------------------------------------------

LocationPickerPageState::LocationPickerPageState(QObject *parent) : QObject(parent), m_filtered(this)
{
    // A locale change only re-emits the text signals so bound labels are reread; this handler does
    // not reload any list.
    if (auto *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::changed, this, [this] {
            Q_EMIT textsChanged();
            Q_EMIT changed();
            Q_EMIT searchChanged();
        });
}

AppLocale LocationPickerPageState::currentLocale()
{
    // Without a provider, or with an unsupported locale, English is used with an empty second
    // field.
    if (auto *provider = LocaleProvider::instance())
        if (AppLocalizations::isSupported(provider->locale()))
            return provider->locale();
    return AppLocale{QStringLiteral("en"), QString()};
}

bool LocationPickerPageState::english() const
{
    // Only the language code decides, so any English variant counts as English.
    return currentLocale().languageCode == QLatin1String("en");
}

void LocationPickerPageState::load()
{
    // Repeated calls from the view start one load only.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    spawn(_loadData(), QStringLiteral("加载地址数据失败"));
}

QCoro::Task<> LocationPickerPageState::_loadData()
{
    // The page may be destroyed while the address data loads, so the guard is checked after the
    // await.
    QPointer<LocationPickerPageState> self(this);
    m_loadStarted = true;
    // changed fires only when loading actually turns on.
    if (!m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    const AppLocale locale = currentLocale();
    co_await AddressService::loadAddressData(locale);
    if (!self)
        co_return;
    // After a load the whole choice is cleared and the country step shown, so a reload starts the
    // walk over.
    m_countries = AddressService::countries();
    m_loading = false;
    m_loaded = true;
    clearFrom(CountryStep);
    show(CountryStep);
}

const QList<AddressData> &LocationPickerPageState::stepItems() const
{
    // The confirm step has no list; the static empty list keeps the returned reference valid after
    // the call.
    switch (m_step) {
    case CountryStep:
        return m_countries;
    case ProvinceStep:
        return m_provinces;
    case CityStep:
        return m_cities;
    case ConfirmStep:
        break;
    }
    static const QList<AddressData> none;
    return none;
}

// Forgets the choice of `level` and of every level below it.
void LocationPickerPageState::clearFrom(Step level)
{
    // The blocks run for every level up to the given one: clearFrom(CountryStep) clears all three,
    // clearFrom(CityStep) only the city and district.
    if (level <= CountryStep) {
        m_countryCode.clear();
        m_countryName.clear();
        m_countryHasProvinces = false;
        m_provinces.clear();
    }
    if (level <= ProvinceStep) {
        m_provinceCode.clear();
        m_provinceName.clear();
        m_cities.clear();
    }
    if (level <= CityStep) {
        m_cityCode.clear();
        m_cityName.clear();
        m_districtCode.clear();
        m_districtName.clear();
        m_districts.clear();
    }
}

// Shows a step with its full list: every level change starts without a search.
void LocationPickerPageState::show(Step step)
{
    m_step = step;
    m_searchText.clear();
    // With the search cleared, every item of the new step is shown.
    _updateFilteredItems();
    Q_EMIT changed();
}

void LocationPickerPageState::choose(int row)
{
    // Ignored while loading; the row counts positions in the filtered list, not in the step's full
    // list.
    if (m_loading || row < 0 || row >= m_filtered.rowCount())
        return;
    const AddressData item = m_filtered.at(row);
    switch (m_step) {
    case CountryStep:
        _selectCountry(item);
        break;
    case ProvinceStep:
        _selectProvince(item);
        break;
    case CityStep:
        _selectCity(item);
        break;
    case ConfirmStep:
        break;
    }
}

bool LocationPickerPageState::chooseOnlyMatch()
{
    // Picks the row only when the current filter leaves exactly one; at confirm or with zero or
    // several rows it returns false.
    if (m_step == ConfirmStep || m_filtered.rowCount() != 1)
        return false;
    choose(0);
    return true;
}

void LocationPickerPageState::_selectCountry(const AddressData &country)
{
    clearFrom(CountryStep);
    m_countryCode = country.code;
    m_countryName = country.name;
    m_countryHasProvinces = AddressService::hasProvinceLevel(country.code);
    // A country without a province level goes straight to its cities, asked for with an empty
    // province code.
    if (m_countryHasProvinces) {
        m_provinces = AddressService::getProvincesByCountry(country.code);
        show(ProvinceStep);
    } else {
        m_cities = AddressService::getCitiesByProvince(country.code, QString());
        show(CityStep);
    }
}

void LocationPickerPageState::_selectProvince(const AddressData &province)
{
    clearFrom(ProvinceStep);
    m_provinceCode = province.code;
    m_provinceName = province.name;
    m_cities = AddressService::getCitiesByProvince(m_countryCode, province.code);
    // A province with no cities ends the walk at the confirm step.
    show(m_cities.isEmpty() ? ConfirmStep : CityStep);
}

void LocationPickerPageState::_selectCity(const AddressData &city)
{
    clearFrom(CityStep);
    m_cityCode = city.code;
    m_cityName = city.name;
    m_districts = AddressService::getDistrictsByCity(m_countryCode, m_provinceCode, city.code);
    // The address files have no district level, so a city always ends the walk.
    show(ConfirmStep);
}

void LocationPickerPageState::_goBack()
{
    // Back to the last level the user picked from; a level that was skipped on
    // the way down is skipped on the way up.
    Step target = CountryStep;
    switch (m_step) {
    case CountryStep:
        return;
    case ProvinceStep:
        target = CountryStep;
        break;
    case CityStep:
        target = m_countryHasProvinces ? ProvinceStep : CountryStep;
        break;
    case ConfirmStep:
        // At confirm a non-empty city list means the city step was shown; otherwise the walk ended
        // after a province, or after a country whose city list was empty.
        if (!m_cities.isEmpty())
            target = CityStep;
        else
            target = m_countryHasProvinces ? ProvinceStep : CountryStep;
        break;
    }
    // The target level's own choice is cleared too, so its list comes back with nothing picked.
    clearFrom(target);
    show(target);
}

void LocationPickerPageState::_onSearchChanged(const QString &text)
{
    // Unchanged text returns early, so the model is not diffed again for nothing.
    if (text == m_searchText)
        return;
    m_searchText = text;
    _updateFilteredItems();
}

void LocationPickerPageState::_updateFilteredItems()
{
    // Indices are appended in increasing order, as applyRows needs; the match is a
    // case-insensitive substring of the name, and an empty search keeps every row.
    const QList<AddressData> &items = stepItems();
    QList<int> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        if (m_searchText.isEmpty() || items[i].name.contains(m_searchText, Qt::CaseInsensitive))
            rows.append(int(i));
    // Passing the step's own list lets the model tell a new search on the same level from a change
    // of level.
    m_filtered.show(items, rows);
    Q_EMIT searchChanged();
}

QString LocationPickerPageState::_getSelectedAddressText() const
{
    QStringList parts;
    // The province is left out for countries without a province level and empty names are skipped,
    // so a country, a city and no district give "Country, City".
    for (const QString *name : {&m_countryName, m_countryHasProvinces ? &m_provinceName : nullptr, &m_cityName,
                                &m_districtName})
        if (name && !name->isEmpty())
            parts << *name;
    return parts.join(QStringLiteral(", "));
}

SelectedLocation LocationPickerPageState::_confirmSelection() const
{
    // All four names are returned as stored, empty ones included.
    return {m_countryName, m_provinceName, m_cityName, m_districtName};
}

// ---- texts ------------------------------------------------------------------------

QString LocationPickerPageState::pageTitle() const { return tr3(u"出生地址", u"出生地址", u"Birthplace"); }
QString LocationPickerPageState::saveText() const { return tr3(u"保存", u"保存", u"Save"); }
QString LocationPickerPageState::confirmText() const { return tr3(u"确认", u"確認", u"Confirm"); }
QString LocationPickerPageState::confirmTitle() const
{
    return tr3(u"确认位置", u"確認位置", u"Confirm Location");
}
QString LocationPickerPageState::countryLabel() const { return tr3(u"国家", u"國家", u"Country"); }
QString LocationPickerPageState::provinceLabel() const { return tr3(u"省/州", u"省/州", u"Province/State"); }
QString LocationPickerPageState::cityLabel() const { return tr3(u"城市", u"城市", u"City"); }

QString LocationPickerPageState::stepTitle() const
{
    // The confirm step falls through to the confirm title.
    switch (m_step) {
    case CountryStep:
        return tr3(u"选择国家", u"選擇國家", u"Select Country");
    case ProvinceStep:
        return tr3(u"选择省/州", u"選擇省/州", u"Select Province/State");
    case CityStep:
        return tr3(u"选择城市", u"選擇城市", u"Select City");
    case ConfirmStep:
        break;
    }
    return confirmTitle();
}

QString LocationPickerPageState::searchHint() const
{
    // This text and the two below choose only between English and one Chinese form, not the three
    // forms tr3 takes.
    return english() ? QStringLiteral("Search") : QStringLiteral("搜索");
}

QString LocationPickerPageState::countText() const
{
    return (english() ? QStringLiteral("Found: ") : QStringLiteral("找到: ")) + QString::number(shownCount());
}

QString LocationPickerPageState::emptyText() const
{
    // Only the search text picks the message; whether any row is shown is left to the caller.
    if (!m_searchText.isEmpty())
        return english() ? QStringLiteral("No results") : QStringLiteral("无搜索结果");
    return english() ? QStringLiteral("No data") : QStringLiteral("无数据");
}
