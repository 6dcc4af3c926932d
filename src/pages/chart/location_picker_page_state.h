#pragma once

#include "l10n/app_localizations.h"
#include "models/address_data.h"
#include "models/selected_location.h"
#include "utils/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The birthplace picker: country, then province or state when the country has
// that level, then city, then a confirmation that returns the chosen names.
class LocationPickerPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
    // The levels chosen so far (a new choice clears the ones below it).
    Q_PROPERTY(QString countryName READ countryName NOTIFY selectionChanged)
    Q_PROPERTY(QString provinceName READ provinceName NOTIFY selectionChanged)
    Q_PROPERTY(QString cityName READ cityName NOTIFY selectionChanged)
    Q_PROPERTY(bool countryHasProvinces READ countryHasProvinces NOTIFY selectionChanged)
    Q_PROPERTY(bool showSummary READ showSummary NOTIFY stepChanged)
    Q_PROPERTY(QString summaryText READ _getSelectedAddressText NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE _onSearchChanged NOTIFY searchTextChanged)
    // Rows with the roles "name" and "code": the current level's items that match the search.
    Q_PROPERTY(KeyedListModel *items READ items CONSTANT)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY searchChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY searchChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchChanged)

    // Texts in the UI language.
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY textsChanged)
    Q_PROPERTY(QString saveText READ saveText NOTIFY textsChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY textsChanged)
    // Follows the step and the UI language.
    Q_PROPERTY(QString stepTitle READ stepTitle NOTIFY stepTitleChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY textsChanged)
    Q_PROPERTY(QString countryLabel READ countryLabel NOTIFY textsChanged)
    Q_PROPERTY(QString provinceLabel READ provinceLabel NOTIFY textsChanged)
    Q_PROPERTY(QString cityLabel READ cityLabel NOTIFY textsChanged)
    // Texts in the locale's language ("en" or Chinese).
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY textsChanged)
public:
    enum Step { CountryStep, ProvinceStep, CityStep, ConfirmStep };
    Q_ENUM(Step)

    explicit LocationPickerPageState(QObject *parent = nullptr);

    // The locale the address file and the second text table follow: the app's
    // locale, English when it is one the app does not speak.
    static AppLocale currentLocale();

    Step step() const { return m_step; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    QString countryCode() const { return m_countryCode; }
    QString countryName() const { return m_countryName; }
    QString provinceCode() const { return m_provinceCode; }
    QString provinceName() const { return m_provinceName; }
    QString cityCode() const { return m_cityCode; }
    QString cityName() const { return m_cityName; }
    QString districtName() const { return m_districtName; }
    bool countryHasProvinces() const { return m_countryHasProvinces; }
    bool showSummary() const { return m_step != CountryStep; }
    const QList<AddressData> &countries() const { return m_countries; }
    const QList<AddressData> &provinces() const { return m_provinces; }
    const QList<AddressData> &cities() const { return m_cities; }
    QString searchText() const { return m_searchText; }
    KeyedListModel *items() { return &m_filtered; }
    int shownCount() const { return m_filtered.count(); }
    QList<AddressData> filteredItems() const;
    // The item a row of the shown list stands for.
    const AddressData &shownItem(int row) const;

    QString pageTitle() const;
    QString saveText() const;
    QString confirmText() const;
    QString stepTitle() const;
    QString confirmTitle() const;
    QString countryLabel() const;
    QString provinceLabel() const;
    QString cityLabel() const;
    QString searchHint() const;
    QString countText() const;
    QString emptyText() const;

    // Once per page, when the view is first shown; later calls do nothing.
    Q_INVOKABLE void load();
    // The row of the shown list tapped on a list step.
    Q_INVOKABLE void choose(int row);
    // Enter in the search field: picks the one row left, if exactly one is.
    Q_INVOKABLE bool chooseOnlyMatch();
    Q_INVOKABLE void goBack() { _goBack(); }
    // The answer the page closes with.
    Q_INVOKABLE QVariantMap selection() const { return _confirmSelection().toVariantMap(); }

    QCoro::Task<> _loadData();
    void _selectCountry(const AddressData &country);
    void _selectProvince(const AddressData &province);
    void _selectCity(const AddressData &city);
    void _goBack();
    void _onSearchChanged(const QString &text);
    void _updateFilteredItems();
    QString _getSelectedAddressText() const;
    SelectedLocation _confirmSelection() const;

Q_SIGNALS:
    void stepChanged();
    void stepTitleChanged();
    void loadingChanged();
    void selectionChanged();
    void searchTextChanged();
    void searchChanged();
    void textsChanged();

private:
    const QList<AddressData> &stepItems() const;
    void clearFrom(Step level);
    void show(Step step);
    void setLoading(bool loading, bool loaded);
    void makeLevelRows();
    void filterRows(KeyedListModel::Reset reset);
    bool english() const;

    Step m_step = CountryStep;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_loadStarted = false;
    QString m_countryCode, m_countryName;
    QString m_provinceCode, m_provinceName;
    QString m_cityCode, m_cityName;
    QString m_districtCode, m_districtName;
    bool m_countryHasProvinces = false;
    QList<AddressData> m_countries, m_provinces, m_cities, m_districts;
    QString m_searchText;
    // One row per item of the current level, made once per level so that every
    // search shares them; the key names the level too, so a new level is a new list.
    QList<QVariantMap> m_levelRows;
    int m_level = 0;
    KeyedListModel m_filtered;
};
