/*
 * Drives LocationPickerPageState, the state behind a country, province and city picker, over the
 * default fixture files. It covers loading, picking rows, going back, searching, the shown texts
 * and the confirmed selection. pick finds a shown row by code and calls choose as a tap would.
 * shownNames and selectionText flatten the shown rows and the _confirmSelection result into
 * '|'-joined strings. The test object owns a TestContext and a LocaleProvider: init sets en_US
 * before each test and cleanup drops the provider, so a language switch made with useLocale does
 * not carry into the next test. Each test constructs AddressFixture before the state, so the
 * service is reset and pointed at the files before _loadData runs.
 */
#include "address_fixture.h"
#include "pages/chart/location_picker_page_state.h"
#include "providers/locale_provider.h"
#include "support/test_context.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
using Step = LocationPickerPageState::Step;

// Uses filteredItems, so the result reflects the current search as well as the current level.
QString shownNames(const LocationPickerPageState &state)
{
    return namesOf(state.filteredItems()).join(QLatin1Char('|'));
}

// Taps the shown row with this code; false when no such row is shown.
bool pick(LocationPickerPageState &state, const QString &code)
{
    // Only rows shown at the current level and under the current search can be picked. Returning
    // false lets the caller fail with the action text.
    for (int row = 0; row < state.shownCount(); ++row)
        if (state.shownItem(row).code == code) {
            state.choose(row);
            return true;
        }
    return false;
}

QString selectionText(const LocationPickerPageState &state)
{
    // Empty parts stay empty, so a selection without a district ends in a trailing '|', as in
    // "China|Guangdong|Shenzhen|".
    const SelectedLocation s = state._confirmSelection();
    return QStringList{s.country, s.province, s.city, s.district}.join(QLatin1Char('|'));
}
} // namespace

class LocationPickerStateTest : public QObject
{
    Q_OBJECT

    TestContext ctx;
    // Held by pointer so it can be built lazily from the context's preferences and destroyed in
    // cleanup.
    std::unique_ptr<LocaleProvider> locale;

    // The UI language and the locale as the running app keeps them in step.
    void useLocale(const QString &text)
    {
        // Created on first use, then reused for later language switches within the same test.
        if (!locale)
            locale = std::make_unique<LocaleProvider>(*ctx.preferences);
        const AppLocale l = AppLocale::fromString(text);
        locale->setLocale(l);
        ctx.navigator.uiLanguage = locale->uiLanguage();
    }

    static void open(LocationPickerPageState &state)
    {
        // A new state is expected to start out loading. open waits for _loadData and then expects
        // it to be both finished and loaded.
        QVERIFY(state.loading());
        QCoro::waitFor(state._loadData());
        QVERIFY(!state.loading());
        QVERIFY(state.loaded());
    }

private Q_SLOTS:
    void init() { useLocale(QStringLiteral("en_US")); }
    void cleanup() { locale.reset(); }

    void opensOnTheCountries()
    {
        // The fixture countries appear in document order, not sorted by name.
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        QCOMPARE(state.step(), Step::CountryStep);
        QCOMPARE(shownNames(state), QStringLiteral("China|Singapore|Antarctica|United States"));
        QVERIFY(!state.showSummary());
        // Before any pick the summary is hidden and its text is empty.
        QCOMPARE(state._getSelectedAddressText(), QString());
    }

    void aMissingFileShowsNoData()
    {
        // With a folder that does not exist, loading still finishes and counts as loaded, but
        // shows no rows and the "No data" text.
        AddressFixture f(QStringLiteral("/nonexistent/address"));
        LocationPickerPageState state;
        open(state);
        QCOMPARE(state.step(), Step::CountryStep);
        QCOMPARE(state.shownCount(), 0);
        QCOMPARE(state.emptyText(), QStringLiteral("No data"));
    }

    // Each action is "pick:<code>", "back" or "search:<text>".
    void walksTheLevels_data()
    {
        // step is stored as int for the data table. summary is the _getSelectedAddressText result,
        // shown the visible names after the last action, and selection the selectionText result.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("selection");
        // Picking city 3 under province 44 ends at ConfirmStep, where no rows are listed.
        QTest::newRow("province, city, confirmation")
            << QStringList{"pick:CN", "pick:44", "pick:3"} << int(Step::ConfirmStep)
            << "China, Guangdong, Shenzhen" << "" << "China|Guangdong|Shenzhen|";
        // SG has no province level, so picking it goes straight to its cities.
        QTest::newRow("a country of cities only skips the province step")
            << QStringList{"pick:SG"} << int(Step::CityStep) << "Singapore" << "Central Singapore|North East"
            << "Singapore|||";
        QTest::newRow("back from there skips it again")
            << QStringList{"pick:SG", "back"} << int(Step::CountryStep) << ""
            << "China|Singapore|Antarctica|United States" << "|||";
        // Going back from the confirmation drops only the city and keeps country and province.
        QTest::newRow("back from the confirmation reopens the cities without a city")
            << QStringList{"pick:CN", "pick:44", "pick:3", "back"} << int(Step::CityStep) << "China, Guangdong"
            << "Guangzhou|Shenzhen|Zhuhai" << "China|Guangdong||";
        // Going back after picking SG's city 2 returns to SG's city list rather than to the
        // provinces.
        QTest::newRow("back from a city of a country without provinces")
            << QStringList{"pick:SG", "pick:2", "back"} << int(Step::CityStep) << "Singapore"
            << "Central Singapore|North East" << "Singapore|||";
        // A province with no cities skips the city step and goes straight to confirmation.
        QTest::newRow("a province without cities confirms at once")
            << QStringList{"pick:CN", "pick:92"} << int(Step::ConfirmStep) << "China, Spratly Islands" << ""
            << "China|Spratly Islands||";
        QTest::newRow("back from that confirmation reopens the provinces")
            << QStringList{"pick:CN", "pick:92", "back"} << int(Step::ProvinceStep) << "China"
            << "Beijing|Guangdong|Region|Spratly Islands" << "China|||";
        QTest::newRow("back level by level")
            << QStringList{"pick:CN", "pick:11", "back", "back"} << int(Step::CountryStep) << ""
            << "China|Singapore|Antarctica|United States" << "|||";
        QTest::newRow("the nameless province is Region")
            << QStringList{"pick:CN", "pick:91", "pick:1"} << int(Step::ConfirmStep) << "China, Region, Penghu"
            << "" << "China|Region|Penghu|";
        QTest::newRow("a country under another element")
            << QStringList{"pick:US", "pick:NY", "pick:NYC"} << int(Step::ConfirmStep)
            << "United States, New York, New York City" << "" << "United States|New York|New York City|";
        // A country with no children stops at CityStep with an empty list; it does not jump to
        // confirmation as a city-less province does.
        QTest::newRow("a country without places lists no cities")
            << QStringList{"pick:AQ"} << int(Step::CityStep) << "Antarctica" << "" << "Antarctica|||";
        // Both picks clear the search, so each new level lists all its rows.
        QTest::newRow("a pick clears the search")
            << QStringList{"search:CHI", "pick:CN", "search:guang", "pick:44"} << int(Step::CityStep)
            << "China, Guangdong" << "Guangzhou|Shenzhen|Zhuhai" << "China|Guangdong||";
        QTest::newRow("back clears the search")
            << QStringList{"pick:CN", "search:ng", "back"} << int(Step::CountryStep) << ""
            << "China|Singapore|Antarctica|United States" << "|||";
    }
    void walksTheLevels()
    {
        QFETCH(QStringList, actions);
        QFETCH(int, step);
        QFETCH(QString, summary);
        QFETCH(QString, shown);
        QFETCH(QString, selection);
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        for (const QString &action : actions) {
            // The prefixes are five and seven characters long; mid strips them to leave the code
            // or the search text.
            if (action.startsWith(QLatin1String("pick:")))
                QVERIFY2(pick(state, action.mid(5)), qPrintable(action));
            else if (action.startsWith(QLatin1String("search:")))
                state._onSearchChanged(action.mid(7));
            else
                state._goBack();
        }
        QCOMPARE(int(state.step()), step);
        QCOMPARE(state._getSelectedAddressText(), summary);
        // The summary is shown at every step except the first.
        QCOMPARE(state.showSummary(), step != int(Step::CountryStep));
        QCOMPARE(shownNames(state), shown);
        QCOMPARE(selectionText(state), selection);
        // Holds for every row, including those that searched, because a pick or a back clears the
        // search text.
        QCOMPARE(state.searchText(), QString());
    }

    void anotherCountryDropsTheOldProvinceAndCity()
    {
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        QVERIFY(pick(state, QStringLiteral("CN")));
        QVERIFY(pick(state, QStringLiteral("44")));
        QVERIFY(pick(state, QStringLiteral("3")));
        // Selecting the second country, Singapore in fixture order, directly replaces the old
        // province and city. The province list empties because Singapore has no province level.
        state._selectCountry(AddressService::countries().at(1));
        QCOMPARE(state._getSelectedAddressText(), QStringLiteral("Singapore"));
        QCOMPARE(selectionText(state), QStringLiteral("Singapore|||"));
        QVERIFY(state.provinces().isEmpty());
        QVERIFY(!state.countryHasProvinces());
    }

    void searchIgnoresCase_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("empty");
        // Columns are the UI locale, the search text, the expected names, the count text and the
        // empty-list text.
        QTest::newRow("lower case finds capitals") << "en" << "sing" << "Singapore" << "Found: 1" << "No results";
        QTest::newRow("upper case finds lower case") << "en" << "ITED ST" << "United States" << "Found: 1"
                                                     << "No results";
        QTest::newRow("inside the name") << "en" << "in" << "China|Singapore" << "Found: 2" << "No results";
        QTest::newRow("nothing matches") << "en" << "xyz" << "" << "Found: 0" << "No results";
        // Without a search the empty text reads "No data" rather than "No results".
        QTest::newRow("empty shows all") << "en" << "" << "China|Singapore|Antarctica|United States"
                                         << "Found: 4" << "No data";
        // zh_Hant gets the same count and empty texts as zh.
        QTest::newRow("Chinese") << "zh" << "国" << "中国|美国" << "找到: 2" << "无搜索结果";
        QTest::newRow("traditional Chinese uses the Chinese texts")
            << "zh_Hant" << "火星" << "" << "找到: 0" << "无搜索结果";
    }
    void searchIgnoresCase()
    {
        QFETCH(QString, locale);
        QFETCH(QString, search);
        QFETCH(QString, shown);
        QFETCH(QString, count);
        QFETCH(QString, empty);
        useLocale(locale);
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        // The spy shows that searchChanged fires only when the text actually changes; applying an
        // empty search over an empty one emits nothing.
        QSignalSpy changes(&state, &LocationPickerPageState::searchChanged);
        state._onSearchChanged(search);
        QCOMPARE(changes.isEmpty(), search.isEmpty());
        QCOMPARE(shownNames(state), shown);
        QCOMPARE(state.countText(), count);
        QCOMPARE(state.emptyText(), empty);
    }

    void enterPicksTheOnlyMatch()
    {
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        // "a" matches several countries, so chooseOnlyMatch refuses and the step stays. "chin"
        // matches China alone, which is then picked.
        state._onSearchChanged(QStringLiteral("a"));
        QVERIFY(!state.chooseOnlyMatch());
        QCOMPARE(state.step(), Step::CountryStep);
        state._onSearchChanged(QStringLiteral("chin"));
        QVERIFY(state.chooseOnlyMatch());
        QCOMPARE(state.step(), Step::ProvinceStep);
        QCOMPARE(state.countryName(), QStringLiteral("China"));
    }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts");
        // The texts are listed in the order the test collects them: page title, save, confirm,
        // four step titles, three labels and the search hint.
        QTest::newRow("zh") << "zh"
                            << QStringList{"出生地址", "保存", "确认", "选择国家", "选择省/州", "选择城市",
                                           "确认位置", "国家", "省/州", "城市", "搜索"};
        QTest::newRow("zh_Hant") << "zh_Hant"
                                 << QStringList{"出生地址", "保存", "確認", "選擇國家", "選擇省/州", "選擇城市",
                                                "確認位置", "國家", "省/州", "城市", "搜索"};
        QTest::newRow("en") << "en_US"
                            << QStringList{"Birthplace", "Save", "Confirm", "Select Country",
                                           "Select Province/State", "Select City", "Confirm Location", "Country",
                                           "Province/State", "City", "Search"};
    }
    void textsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        useLocale(locale);
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        // The first step title is read at CountryStep. Each following one is read after a pick;
        // the labels and the hint are read at confirmation.
        QStringList got{state.pageTitle(), state.saveText(), state.confirmText(), state.stepTitle()};
        QVERIFY(pick(state, QStringLiteral("CN")));
        got << state.stepTitle();
        QVERIFY(pick(state, QStringLiteral("44")));
        got << state.stepTitle();
        QVERIFY(pick(state, QStringLiteral("1")));
        got << state.stepTitle() << state.countryLabel() << state.provinceLabel() << state.cityLabel()
            << state.searchHint();
        QCOMPARE(got, texts);
    }

    // Between Chinese and English the other file is read; between the two Chinese
    // forms the loaded tree is kept.
    void reopeningInAnotherLanguage()
    {
        AddressFixture f;
        // Each call builds a fresh state and locale. The loaded tree outlives the state because it
        // lives in the service, which the fixture resets only at the end.
        const auto openIn = [this](const char *l) {
            useLocale(QString::fromLatin1(l));
            LocationPickerPageState state;
            QCoro::waitFor(state._loadData());
            return state.countries().first().name;
        };
        QCOMPARE(openIn("zh"), QStringLiteral("中国"));
        QCOMPARE(openIn("zh_Hant"), QStringLiteral("中国"));
        // zh_Hant reuses the tree loaded for zh without a second read.
        QCOMPARE(AddressService::readCount(), 1);
        QCOMPARE(openIn("en"), QStringLiteral("China"));
        QCOMPARE(AddressService::readCount(), 2);
        // After English replaced the tree, the Chinese file has to be read again, making three
        // reads.
        QCOMPARE(openIn("zh_Hant"), QStringLiteral("中国"));
        QCOMPARE(AddressService::readCount(), 3);
    }

    // Typing removes and inserts rows; only a new level resets the list.
    void searchUpdatesRowsWithoutReset()
    {
        AddressFixture f;
        // Generates 120 countries named from three syllables: the upper-cased syllable at i % 10,
        // the one at the tens digit, and the one at (i * 7) % 10. For i = 3 this gives "DA" + "an"
        // + "bel", so C3 is "DAanbel".
        QByteArray xml = R"(<?xml version="1.0"?><Location>)";
        const char *syllables[] = {"an", "bel", "cor", "da", "el", "fa", "gu", "ha", "is", "jo"};
        for (int i = 0; i < 120; ++i)
            xml += QStringLiteral(R"(<CountryRegion Code="C%1" Name="%2%3%4"/>)")
                       .arg(i)
                       .arg(QString::fromLatin1(syllables[i % 10]).toUpper(),
                            QString::fromLatin1(syllables[(i / 10) % 10]), QString::fromLatin1(syllables[(i * 7) % 10]))
                       .toUtf8();
        f.serve(QStringLiteral("en"), xml + "</Location>");
        LocationPickerPageState state;
        open(state);
        KeyedListModel *model = state.items();
        // The tester checks every change signal of the model for consistency and reports failures
        // through QtTest.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(model, &KeyedListModel::countChanged);
        // The sequence narrows, widens, changes case, matches nothing and clears. Each time, the
        // expected rows are recomputed from the service list with the same case-insensitive test,
        // so row order must follow the service order.
        for (const char *search : {"a", "an", "anb", "AN", "", "e", "el", "x", "", "da", "isjo", "o", "cor"}) {
            state._onSearchChanged(QString::fromLatin1(search));
            QStringList expected;
            for (const AddressData &c : AddressService::countries())
                if (c.name.contains(QString::fromLatin1(search), Qt::CaseInsensitive))
                    expected << c.name;
            QStringList rows;
            for (int row = 0; row < model->rowCount(); ++row)
                rows << model->index(row).data(model->role("name")).toString();
            QCOMPARE(rows, expected);
        }
        // Searching must only remove and insert rows, never reset the model, while the row count
        // still reports changes.
        QCOMPARE(resets.size(), 0);
        QVERIFY(!counts.isEmpty());
        state._onSearchChanged(QString());
        // Moving to a new level is the one change that resets the model, exactly once.
        QVERIFY(pick(state, QStringLiteral("C3")));
        QCOMPARE(resets.size(), 1);
    }

    void selectionAsAMap_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("location");
        const QVariantMap full{{"country", "China"}, {"province", "Guangdong"}, {"city", "Shenzhen"},
                               {"district", ""}};
        // A map or a hash is accepted, and missing keys become empty fields.
        QTest::newRow("map") << QVariant(full) << "China|Guangdong|Shenzhen|";
        QTest::newRow("missing keys") << QVariant(QVariantMap{{"country", "Singapore"}, {"city", "North East"}})
                                      << "Singapore||North East|";
        QTest::newRow("hash") << QVariant(QVariantHash{{"country", "Japan"}}) << "Japan|||";
        // Any value other than a map or a hash yields an empty location.
        QTest::newRow("invalid") << QVariant() << "|||";
        QTest::newRow("text") << QVariant(QStringLiteral("China")) << "|||";
        QTest::newRow("list") << QVariant(QVariantList{"China"}) << "|||";
    }
    void selectionAsAMap()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, location);
        const SelectedLocation s = SelectedLocation::fromVariant(value);
        QCOMPARE(QStringList({s.country, s.province, s.city, s.district}).join(QLatin1Char('|')), location);
        // Converting to a map and back must return an equal selection.
        QCOMPARE(SelectedLocation::fromVariant(s.toVariantMap()), s);
    }

    void confirmedSelectionIsTheMap()
    {
        AddressFixture f;
        LocationPickerPageState state;
        open(state);
        QVERIFY(pick(state, QStringLiteral("SG")));
        QVERIFY(pick(state, QStringLiteral("2")));
        const QVariantMap map = state.selection();
        // All four keys are present even when empty, in the sorted order that QVariantMap keeps.
        QCOMPARE(map.keys(), (QStringList{"city", "country", "district", "province"}));
        QCOMPARE(map.value("country").toString(), QStringLiteral("Singapore"));
        QCOMPARE(map.value("province").toString(), QString());
        QCOMPARE(map.value("city").toString(), QStringLiteral("North East"));
    }
};

QTEST_GUILESS_MAIN(LocationPickerStateTest)
#include "test_location_picker_state.moc"
