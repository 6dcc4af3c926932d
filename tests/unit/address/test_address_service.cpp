/*
 * Exercises AddressService against small XML documents. parse is tested directly on inline bytes.
 * Loading and lookups go through AddressFixture, which either uses the default fixture folder or,
 * via serve, writes one language's file into a temporary folder. Tree shapes are compared as
 * outline strings and name lists as '|'-joined strings. Loading behaviour is observed through
 * isLoaded, loadedLanguageCode and readCount; readCount is expected to grow by one each time a
 * file is read, which lets tests prove when a tree was reused and when it was read again.
 */
#include "address_fixture.h"
#include "utils/app_error.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {
// Inserts the body verbatim between the declaration and the Location root. An empty body gives a
// well-formed document with no countries.
QByteArray doc(const char *body)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><Location>)") + body + "</Location>";
}
} // namespace

class AddressServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheFormat_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("tree");
        // Each row pairs a document with its expected outline. Here each State becomes a province
        // holding its Cities, and a State without cities is a leaf, shown as "44:Guangdong"
        // without brackets.
        QTest::newRow("states are provinces, their cities below them")
            << doc(R"(<CountryRegion Code="CN" Name="China"><State Code="11" Name="Beijing">)"
                   R"(<City Code="1" Name="Dongcheng"/></State><State Code="44" Name="Guangdong"/></CountryRegion>)")
            << "CN:China[11:Beijing[1:Dongcheng] 44:Guangdong]";
        QTest::newRow("cities straight under the country")
            << doc(R"(<CountryRegion Code="SG" Name="Singapore"><City Code="1" Name="Central"/>)"
                   R"(<City Code="2" Name="North"/></CountryRegion>)")
            << "SG:Singapore[1:Central 2:North]";
        // When a country has both kinds of children, its direct City elements are dropped and only
        // the State branch is kept.
        QTest::newRow("with states, the country's own cities are dropped")
            << doc(R"(<CountryRegion Code="X" Name="X"><City Code="c" Name="Loose"/>)"
                   R"(<State Code="s" Name="S"><City Code="1" Name="One"/></State></CountryRegion>)")
            << "X:X[s:S[1:One]]";
        // A province with a missing or empty Name becomes "Region". A city without a name keeps an
        // empty name, hence "1:".
        QTest::newRow("a province without a name is Region")
            << doc(R"(<CountryRegion Code="X" Name="X"><State Code="a"><City Code="1"/></State>)"
                   R"(<State Code="b" Name=""/></CountryRegion>)")
            << "X:X[a:Region[1:] b:Region]";
        // Missing Code and Name attributes both read as empty strings, so the outline starts with
        // ":" and the first city is ":Only name".
        QTest::newRow("missing attributes are empty")
            << doc(R"(<CountryRegion><City Name="Only name"/><City Code="7"/></CountryRegion>)")
            << ":[:Only name 7:]";
        // A CountryRegion is found at any depth, including inside a wrapper or inside another
        // country. The nested B becomes a top-level entry after A, not A's child, and A keeps its
        // own city.
        QTest::newRow("countries anywhere, in document order, never as children")
            << doc(R"(<Group><CountryRegion Code="A" Name="A"><CountryRegion Code="B" Name="B"/>)"
                   R"(<City Code="1" Name="A1"/></CountryRegion></Group><CountryRegion Code="C" Name="C"/>)")
            << "A:A[1:A1] B:B C:C";
        // Only country, then state, then city is read. Stray State and City outside a country,
        // unknown elements with everything inside them, a state inside a state and a city inside a
        // city are all left out.
        QTest::newRow("other elements and deeper levels are ignored")
            << doc(R"(<State Code="S0" Name="Stray"/><City Code="c0" Name="Stray"/>)"
                   R"(<CountryRegion Code="X" Name="X"><Note Code="n" Name="N"><City Code="9" Name="Hidden"/></Note>)"
                   R"(<State Code="s" Name="S"><State Code="t" Name="T"/><City Code="1" Name="One">)"
                   R"(<City Code="d" Name="District"/></City></State></CountryRegion>)")
            << "X:X[s:S[1:One]]";
        // No countries parse to an empty list, whose outline is the empty string.
        QTest::newRow("no countries") << doc("") << "";
    }
    void readsTheFormat()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, tree);
        // parse is static and works on bytes alone, so this test needs no fixture or loaded state.
        QCOMPARE(outline(AddressService::parse(xml)), tree);
    }

    void refusesMalformedDocuments_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Empty input is an error, unlike a Location without countries, which parses to an empty
        // list.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed") << QByteArray(R"(<Location><CountryRegion Code="CN" Name="China">)");
        QTest::newRow("mismatched") << QByteArray("<Location><State></City></Location>");
        QTest::newRow("not xml") << QByteArray("CN,China\nUS,United States\n");
    }
    void refusesMalformedDocuments()
    {
        QFETCH(QByteArray, xml);
        // Each row must throw FormatError. The unclosed row shows that a truncated document is
        // refused even though everything before the cut is valid.
        QVERIFY_THROWS_EXCEPTION(FormatError, AddressService::parse(xml));
    }

    void looksUpByCode_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("result");
        // call names the lookup to run, args its arguments, and result the expected output:
        // "true"/"false", or names joined with '|'. The result is read as UTF-8.
        const auto row = [](const char *name, const char *call, QStringList args, const char *result) {
            QTest::newRow(name) << QString::fromLatin1(call) << args << QString::fromUtf8(result);
        };
        // These rows rely on the default fixture folder, which holds CN, SG, AQ and US.
        row("China has provinces", "hasProvinceLevel", {"CN"}, "true");
        // US is found even though it is nested in another element of the fixture file.
        row("a nested country has provinces", "hasProvinceLevel", {"US"}, "true");
        row("cities only", "hasProvinceLevel", {"SG"}, "false");
        row("no children", "hasProvinceLevel", {"AQ"}, "false");
        row("unknown country", "hasProvinceLevel", {"XX"}, "false");
        // Codes are matched exactly, so lower-case "cn" finds nothing.
        row("codes are exact", "hasProvinceLevel", {"cn"}, "false");
        // Provinces come in document order, and the nameless one appears under its substituted
        // name "Region".
        row("provinces", "provinces", {"CN"}, "Beijing|Guangdong|Region|Spratly Islands");
        row("no provinces without the level", "provinces", {"SG"}, "");
        row("provinces of an unknown country", "provinces", {"XX"}, "");
        row("cities of a province", "cities", {"CN", "44"}, "Guangzhou|Shenzhen|Zhuhai");
        // The nameless province is still reached by its code, 91.
        row("cities of the nameless province", "cities", {"CN", "91"}, "Penghu");
        row("a province without cities", "cities", {"CN", "92"}, "");
        row("unknown province", "cities", {"CN", "99"}, "");
        // With a province level, an empty province code matches no province and returns no cities.
        row("no province given", "cities", {"CN", ""}, "");
        row("the country's cities without a province level", "cities", {"SG", ""},
            "Central Singapore|North East");
        // Without a province level, cities are the country's direct children and the province
        // argument is ignored.
        row("the province code is moot without the level", "cities", {"SG", "44"},
            "Central Singapore|North East");
        row("cities of an unknown country", "cities", {"XX", "44"}, "");
        row("a country without anything", "cities", {"AQ", ""}, "");
        // No level below cities is kept by the parser, so district lookups come back empty.
        row("districts never exist", "districts", {"CN", "44", "3"}, "");
        row("districts of an unknown city", "districts", {"CN", "44", "77"}, "");
    }
    void looksUpByCode()
    {
        QFETCH(QString, call);
        QFETCH(QStringList, args);
        QFETCH(QString, result);
        // Loads English from the default fixture folder; the region part of the locale plays no
        // role in these rows.
        AddressFixture f;
        QVERIFY(AddressService::loadAddressDataNow(AppLocale{QStringLiteral("en"), QStringLiteral("US")}));
        QString got;
        if (call == QLatin1String("hasProvinceLevel"))
            got = AddressService::hasProvinceLevel(args[0]) ? QStringLiteral("true") : QStringLiteral("false");
        else if (call == QLatin1String("provinces"))
            got = namesOf(AddressService::getProvincesByCountry(args[0])).join(QLatin1Char('|'));
        else if (call == QLatin1String("cities"))
            got = namesOf(AddressService::getCitiesByProvince(args[0], args[1])).join(QLatin1Char('|'));
        else
            got = namesOf(AddressService::getDistrictsByCity(args[0], args[1], args[2])).join(QLatin1Char('|'));
        QCOMPARE(got, result);
    }

    // The level is decided by the first child alone; the first node of a code wins.
    void provinceLevelFollowsTheFirstChild()
    {
        // The first country's first State has no cities, so ZZ counts as having no province level.
        // Its cities are then its direct children, both States, whatever province code is given.
        // Of the two D entries the first is used: its duplicate city code is kept and the second
        // D's province is ignored.
        AddressFixture f;
        f.serve(QStringLiteral("en"),
                doc(R"(<CountryRegion Code="ZZ" Name="Z"><State Code="a" Name="Empty first"/>)"
                    R"(<State Code="b" Name="Full"><City Code="1" Name="B1"/></State></CountryRegion>)"
                    R"(<CountryRegion Code="D" Name="First D"><City Code="1" Name="One"/><City Code="1" Name="Dup"/>)"
                    R"(</CountryRegion><CountryRegion Code="D" Name="Second D"><State Code="s" Name="S">)"
                    R"(<City Code="2" Name="Two"/></State></CountryRegion>)"));
        QVERIFY(AddressService::loadAddressDataNow(AppLocale{QStringLiteral("en"), {}}));
        QVERIFY(!AddressService::hasProvinceLevel(QStringLiteral("ZZ")));
        QCOMPARE(namesOf(AddressService::getProvincesByCountry(QStringLiteral("ZZ"))), QStringList());
        QCOMPARE(namesOf(AddressService::getCitiesByProvince(QStringLiteral("ZZ"), QStringLiteral("b"))),
                 (QStringList{"Empty first", "Full"}));
        QVERIFY(!AddressService::hasProvinceLevel(QStringLiteral("D")));
        QCOMPARE(namesOf(AddressService::getCitiesByProvince(QStringLiteral("D"), {})),
                 (QStringList{"One", "Dup"}));
    }

    void failureLeavesAnEmptyTreeAndRetries()
    {
        AddressFixture f;
        const AppLocale en{QStringLiteral("en"), {}};
        const AppLocale zh{QStringLiteral("zh"), {}};
        // Only zh exists at first, so loading en finds no file.
        f.serve(QStringLiteral("zh"), doc(R"(<CountryRegion Code="CN" Name="中国"/>)"));

        // Missing file.
        QVERIFY(!AddressService::loadAddressDataNow(en));
        // A failed load leaves an empty tree and reports nothing as loaded.
        QVERIFY(AddressService::countries().isEmpty());
        QVERIFY(!AddressService::isLoaded());

        f.serve(QStringLiteral("en"), doc(R"(<CountryRegion Code="CN" Name="China"/>)"));
        QVERIFY(AddressService::loadAddressDataNow(en));
        QCOMPARE(outline(AddressService::countries()), QStringLiteral("CN:China"));

        // A broken file for the other language drops the loaded tree ...
        f.serve(QStringLiteral("zh"), "<Location><CountryRegion Code=\"CN\"");
        // The broken zh file fails to load and also clears the English tree that was loaded
        // before.
        QVERIFY(!AddressService::loadAddressDataNow(zh));
        QVERIFY(AddressService::countries().isEmpty());
        QVERIFY(!AddressService::isLoaded());
        // ... and nothing counts as loaded, so the first language is read again
        // instead of staying empty.
        const int reads = AddressService::readCount();
        // readCount grows by one, showing that English is read from disk again rather than taken
        // as already loaded.
        QVERIFY(AddressService::loadAddressDataNow(en));
        QCOMPARE(AddressService::readCount(), reads + 1);
        QCOMPARE(outline(AddressService::countries()), QStringLiteral("CN:China"));

        // The same broken file is tried again on the next call.
        f.serve(QStringLiteral("zh"), doc(R"(<CountryRegion Code="CN" Name="中国"/>)"));
        // Once the file is valid again the load succeeds, so an earlier failure is not remembered.
        QVERIFY(AddressService::loadAddressDataNow(zh));
        QCOMPARE(outline(AddressService::countries()), QStringLiteral("CN:中国"));
    }

    void reloadsOnlyForAnotherLanguage_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("firstCountry");
        // reads is the expected readCount after all locales. en_US and en share one read, zh_Hant
        // reuses the tree loaded for zh, and "back and forth" reads three times because only one
        // tree is kept.
        QTest::newRow("English twice") << QStringList{"en_US", "en"} << 1 << "China";
        QTest::newRow("simplified then traditional") << QStringList{"zh", "zh_Hant"} << 1 << "中国";
        QTest::newRow("Chinese then English") << QStringList{"zh_Hant", "en_US"} << 2 << "China";
        QTest::newRow("English then both Chinese") << QStringList{"en", "zh", "zh_Hant"} << 2 << "中国";
        QTest::newRow("back and forth") << QStringList{"en", "zh", "en"} << 3 << "China";
    }
    void reloadsOnlyForAnotherLanguage()
    {
        QFETCH(QStringList, locales);
        QFETCH(int, reads);
        QFETCH(QString, firstCountry);
        AddressFixture f;
        for (const QString &locale : locales) {
            const AppLocale l = AppLocale::fromString(locale);
            // waitFor runs the coroutine to completion before the next locale is applied.
            QCoro::waitFor(AddressService::loadAddressData(l));
            // loadedLanguageCode follows each locale even when no file was read.
            QCOMPARE(AddressService::loadedLanguageCode(), l.languageCode);
        }
        QCOMPARE(AddressService::readCount(), reads);
        QVERIFY(AddressService::isLoaded());
        // The first country's name shows which language's tree is kept at the end.
        QCOMPARE(AddressService::countries().first().name, firstCountry);
    }
};

QTEST_GUILESS_MAIN(AddressServiceTest)
#include "test_address_service.moc"
