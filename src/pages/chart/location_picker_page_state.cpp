/*
 * Drives the birthplace picker as a step machine over address lists fetched through AddressService
 * in the app's locale. load starts _loadData once; until it finishes, m_loading stays true and
 * choose ignores taps. Each level's list lives in its own member, and stepItems picks the one for
 * m_step. show rebuilds m_levelRows for that list, and filterRows copies the rows matching the
 * search into m_filtered, whose "item" field leads back to the source item. Choosing a level
 * clears every level below it through clearFrom before the next list is loaded, so names and lists
 * never mix levels.
 */
#include "pages/chart/location_picker_page_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "services/chart/address_service.h"
#include "utils/spawn.h"

#include <QPointer>

LocationPickerPageState::LocationPickerPageState(QObject *parent)
    : QObject(parent), m_filtered({"name", "code"}, QStringLiteral("key"), this)
{
    if (auto *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::localeChanged, this, [this] {
            Q_EMIT textsChanged();
            Q_EMIT stepTitleChanged();
            Q_EMIT searchChanged();
        });
}

AppLocale LocationPickerPageState::currentLocale()
{
    if (auto *provider = LocaleProvider::instance())
        if (AppLocalizations::isSupported(provider->locale()))
            return provider->locale();
    return AppLocale{QStringLiteral("en"), QString()};
}

// Since currentLocale falls back to English, a locale the app does not support also counts as
// English here.
bool LocationPickerPageState::english() const
{
    return currentLocale().languageCode == QLatin1String("en");
}

void LocationPickerPageState::load()
{
    if (m_loadStarted)
        return;
    // Set before the task starts, so a second call while loading returns at once.
    m_loadStarted = true;
    spawn(_loadData(), QStringLiteral("加载地址数据失败"));
}

QCoro::Task<> LocationPickerPageState::_loadData()
{
    // The page can be destroyed while the address data loads; the pointer then turns null and the
    // rest is skipped.
    QPointer<LocationPickerPageState> self(this);
    m_loadStarted = true;
    setLoading(true, m_loaded);
    const AppLocale locale = currentLocale();
    co_await AddressService::loadAddressData(locale);
    if (!self)
        co_return;
    m_countries = AddressService::countries();
    // Drops any earlier choice and the lists below it. As m_step is still CountryStep here, show
    // rebuilds the rows without emitting a step signal.
    clearFrom(CountryStep);
    show(CountryStep);
    setLoading(false, true);
}

void LocationPickerPageState::setLoading(bool loading, bool loaded)
{
    // Both flags share loadingChanged, which fires once, and only when either flag differs.
    if (loading == m_loading && loaded == m_loaded)
        return;
    m_loading = loading;
    m_loaded = loaded;
    Q_EMIT loadingChanged();
}

const QList<AddressData> &LocationPickerPageState::stepItems() const
{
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
    // ConfirmStep has no list; a function-static empty list keeps the returned reference valid
    // after the call.
    static const QList<AddressData> none;
    return none;
}

// Forgets the choice of `level` and of every level below it.
void LocationPickerPageState::clearFrom(Step level)
{
    // Relies on the enum order Country < Province < City: each test also holds for every earlier
    // level. So clearFrom(ProvinceStep) keeps the country and m_provinces but empties the
    // province, m_cities, the city and the district.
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
    const bool moved = step != m_step;
    m_step = step;
    // Cleared before the rows are built, so filterRows shows the whole new list.
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    makeLevelRows();
    filterRows(KeyedListModel::Reset::WhenUnrelated);
    if (moved) {
        Q_EMIT stepChanged();
        Q_EMIT stepTitleChanged();
    }
}

void LocationPickerPageState::choose(int row)
{
    if (m_loading || row < 0 || row >= m_filtered.rowCount())
        return;
    const AddressData item = shownItem(row);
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
    // Returns true whenever it forwarded a tap, that is, on a list step with exactly one shown
    // row.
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
    // Decides the next step: without a province level, the cities are fetched with an empty
    // province code and ProvinceStep is skipped.
    m_countryHasProvinces = AddressService::hasProvinceLevel(country.code);
    Q_EMIT selectionChanged();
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
    Q_EMIT selectionChanged();
    m_cities = AddressService::getCitiesByProvince(m_countryCode, province.code);
    // A province with no cities leads straight to confirmation; _goBack later reads the empty
    // m_cities to step back to the province list.
    show(m_cities.isEmpty() ? ConfirmStep : CityStep);
}

void LocationPickerPageState::_selectCity(const AddressData &city)
{
    clearFrom(CityStep);
    m_cityCode = city.code;
    m_cityName = city.name;
    Q_EMIT selectionChanged();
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
        // For example, with a province that has no cities, this goes from ConfirmStep to
        // ProvinceStep, and clearFrom forgets the province.
        if (!m_cities.isEmpty())
            target = CityStep;
        else
            target = m_countryHasProvinces ? ProvinceStep : CountryStep;
        break;
    }
    // Every way back forgets the level that was chosen last.
    clearFrom(target);
    Q_EMIT selectionChanged();
    show(target);
}

void LocationPickerPageState::_onSearchChanged(const QString &text)
{
    // An unchanged text is ignored, so writing the same value neither signals nor refilters.
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    _updateFilteredItems();
}

void LocationPickerPageState::makeLevelRows()
{
    const QList<AddressData> &items = stepItems();
    // Each call bumps m_level, so reshowing the same step also gets fresh keys: at level 3, item 7
    // is keyed "3:7". The "item" field keeps the index that shownItem reads back.
    const QString level = QString::number(++m_level) + QLatin1Char(':');
    m_levelRows.clear();
    m_levelRows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        m_levelRows << QVariantMap{{QStringLiteral("key"), level + QString::number(i)},
                                   {QStringLiteral("name"), items[i].name},
                                   {QStringLiteral("code"), items[i].code},
                                   {QStringLiteral("item"), int(i)}};
}

void LocationPickerPageState::_updateFilteredItems()
{
    // Typing only removes and inserts rows, so the list keeps its delegates.
    filterRows(KeyedListModel::Reset::Never);
}

void LocationPickerPageState::filterRows(KeyedListModel::Reset reset)
{
    const QList<AddressData> &items = stepItems();
    QList<QVariantMap> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        if (m_searchText.isEmpty() || items[i].name.contains(m_searchText, Qt::CaseInsensitive))
            rows << m_levelRows.at(i);
    m_filtered.setList(std::move(rows), reset);
    // The count and the rows a tap refers to follow the search at once.
    m_filtered.flush();
    Q_EMIT searchChanged();
}

const AddressData &LocationPickerPageState::shownItem(int row) const
{
    // row must be a valid row of m_filtered; its "item" field indexes the current step's list.
    return stepItems().at(m_filtered.rows().at(row).value(QStringLiteral("item")).toInt());
}

QList<AddressData> LocationPickerPageState::filteredItems() const
{
    QList<AddressData> list;
    list.reserve(m_filtered.count());
    for (int row = 0; row < m_filtered.count(); ++row)
        list << shownItem(row);
    return list;
}

QString LocationPickerPageState::_getSelectedAddressText() const
{
    QStringList parts;
    // The province name counts only when the country has that level, and empty names are skipped,
    // e.g. "China, Guangdong, Shenzhen".
    for (const QString *name : {&m_countryName, m_countryHasProvinces ? &m_provinceName : nullptr, &m_cityName,
                                &m_districtName})
        if (name && !name->isEmpty())
            parts << *name;
    return parts.join(QStringLiteral(", "));
}

SelectedLocation LocationPickerPageState::_confirmSelection() const
{
    // Names only. The province is empty for a country without that level, because clearFrom
    // emptied it when the country was selected.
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
    // ConfirmStep takes the confirmation title.
    return confirmTitle();
}

QString LocationPickerPageState::searchHint() const
{
    // Follows english() rather than tr3, so every non-English locale gets the same Chinese text.
    return english() ? QStringLiteral("Search") : QStringLiteral("搜索");
}

QString LocationPickerPageState::countText() const
{
    // For example, 12 shown rows give "Found: 12" in English.
    return (english() ? QStringLiteral("Found: ") : QStringLiteral("找到: ")) + QString::number(shownCount());
}

QString LocationPickerPageState::emptyText() const
{
    // A search with no match and a level with no items get different texts.
    if (!m_searchText.isEmpty())
        return english() ? QStringLiteral("No results") : QStringLiteral("无搜索结果");
    return english() ? QStringLiteral("No data") : QStringLiteral("无数据");
}
