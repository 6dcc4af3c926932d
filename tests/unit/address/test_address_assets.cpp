/*
 * Checks the address files shipped in the source tree. Each language's file is parsed with
 * AddressService::parse and the resulting AddressData trees are walked. Helpers flatten a tree
 * into code paths (codePaths) or into a list of defects (defects); the tests then compare these
 * across languages or require them to be empty. The last two tests load through AddressFixture,
 * whose constructor and destructor reset the service, and then query the loaded tree through the
 * service's static lookups.
 */
#include "address_fixture.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>

namespace {
// Built from the LUMORA_SOURCE_DIR define, so these tests read the files in the source tree rather
// than the small test files that AddressFixture uses by default.
const QString kShipped = QStringLiteral(LUMORA_SOURCE_DIR "/assets/address");

// ISO 3166-1 alpha-2, all 249 codes.
const char *const kIsoCodes =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW "
    "BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI "
    "FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN "
    "IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME "
    "MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF "
    "PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV "
    "SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE "
    "YT ZA ZM ZW";

// Opens the file under the name the service itself derives with assetFileFor. An unreadable file
// ends the whole test run through qFatal; a malformed one makes parse throw.
QList<AddressData> shipped(const QString &languageCode)
{
    QFile file(kShipped + QLatin1Char('/') + AddressService::assetFileFor(languageCode));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return AddressService::parse(file.readAll());
}

// The codes of a tree, order aside: one line per node path.
QStringList codePaths(const QList<AddressData> &nodes, const QString &prefix = {})
{
    // Each node adds its own path and then the paths of its subtree. For example, China with
    // Beijing gives "/CN" and "/CN/11", so the same city code under two provinces still yields two
    // distinct lines.
    QStringList paths;
    for (const AddressData &n : nodes) {
        const QString path = prefix + QLatin1Char('/') + n.code;
        paths << path << codePaths(n.children, path);
    }
    return paths;
}

// Sibling codes repeated, or nodes without a name, anywhere in the tree.
QStringList defects(const QList<AddressData> &nodes, const QString &prefix = {})
{
    // The code set is local to one sibling list and starts anew at each recursion, so only
    // siblings are checked against each other. The same code under two different parents is not
    // reported.
    QStringList found;
    QSet<QString> codes;
    for (const AddressData &n : nodes) {
        const QString path = prefix + QLatin1Char('/') + n.code;
        // An empty code is reported even on its first appearance. A non-empty code is reported
        // from its second appearance on, because the insert below runs only after this check.
        if (n.code.isEmpty() || codes.contains(n.code))
            found << path + QStringLiteral(" code repeated or empty");
        // A name made only of whitespace counts as missing.
        if (n.name.trimmed().isEmpty())
            found << path + QStringLiteral(" has no name");
        codes.insert(n.code);
        found << defects(n.children, path);
    }
    return found;
}
} // namespace

// The address files the app ships, read from the source tree.
class AddressAssetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Equal sorted path lists prove that the two languages place the same codes at the same
    // positions, while names and order may differ. The size floor stops two empty or equally short
    // files from comparing equal.
    void languagesShareOneStructure()
    {
        QStringList en = codePaths(shipped(QStringLiteral("en")));
        QStringList zh = codePaths(shipped(QStringLiteral("zh")));
        QVERIFY(en.size() > 1000);
        // Sorting is needed because document order may differ between the two files.
        en.sort();
        zh.sort();
        QCOMPARE(en, zh);
    }

    // Supplies the language column that the next two tests reuse through their own _data slots.
    void codesAreUniqueAndNamesPresent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }
    void codesAreUniqueAndNamesPresent()
    {
        QFETCH(QString, language);
        const QStringList found = defects(shipped(language));
        // Only the first twenty defects are printed, so a badly broken file still gives a readable
        // message.
        QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 20).join(QLatin1Char('\n'))));
    }

    void everyIsoCountryOnce_data() { codesAreUniqueAndNamesPresent_data(); }
    void everyIsoCountryOnce()
    {
        QFETCH(QString, language);
        const QList<AddressData> countries = shipped(language);
        // China is fetched first because HK, MO and TW may sit among its children rather than at
        // the top level. The test stops here if CN is absent.
        const AddressData *china = AddressData::findByCode(countries, QStringLiteral("CN"));
        QVERIFY(china);
        const QStringList iso = QString::fromLatin1(kIsoCodes).split(QLatin1Char(' '));
        // Guards the table string against a dropped or doubled code.
        QCOMPARE(iso.size(), 249);
        QStringList missing, repeated;
        for (const QString &code : iso) {
            // Hong Kong, Macao and Taiwan are listed once, under China or as their own entry.
            qsizetype n = std::count_if(countries.begin(), countries.end(),
                                        [&](const AddressData &c) { return c.code == code; });
            // For these three codes, matches among China's direct children are added to the
            // top-level count. An entry in both places gives 2 and is reported as repeated.
            if (code == QLatin1String("HK") || code == QLatin1String("MO") || code == QLatin1String("TW"))
                n += std::count_if(china->children.begin(), china->children.end(),
                                   [&](const AddressData &p) { return p.code == code; });
            if (n == 0)
                missing << code;
            else if (n > 1)
                repeated << code;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
        QVERIFY2(repeated.isEmpty(), qPrintable(QStringLiteral("repeated: ") + repeated.join(QLatin1Char(' '))));
        // Bounds the top level by the size of the ISO table.
        QVERIFY(countries.size() <= 249);
    }

    void provinceLevels_data() { codesAreUniqueAndNamesPresent_data(); }
    void provinceLevels()
    {
        QFETCH(QString, language);
        // Points the service at the source-tree folder instead of the default test files, then
        // loads the language with an empty region.
        AddressFixture f(kShipped);
        QVERIFY(AddressService::loadAddressDataNow(AppLocale{language, {}}));
        // Each province of these six countries must list at least one city.
        for (const char *code : {"CN", "US", "JP", "DE", "BR", "IN"}) {
            QVERIFY2(AddressService::hasProvinceLevel(QString::fromLatin1(code)), code);
            const QList<AddressData> provinces = AddressService::getProvincesByCountry(QString::fromLatin1(code));
            for (const AddressData &p : provinces)
                QVERIFY2(!AddressService::getCitiesByProvince(QString::fromLatin1(code), p.code).isEmpty(),
                         qPrintable(QStringLiteral("%1/%2 has no cities").arg(QString::fromLatin1(code), p.code)));
        }
        // A country whose first child is a leaf must have only leaves, or its provinces
        // would be offered as cities.
        for (const AddressData &c : AddressService::countries()) {
            if (AddressService::hasProvinceLevel(c.code))
                continue;
            for (const AddressData &child : c.children)
                QVERIFY2(child.children.isEmpty(), qPrintable(c.code + QLatin1Char('/') + child.code));
        }
    }

    // The app reads the files from its resources.
    void shippedInTheResources()
    {
        // An empty folder sends the service to its resource path, which this compares literally.
        AddressFixture f(QString{});
        QCOMPARE(AddressService::assetDirectory(), QStringLiteral(":/assets/address"));
        for (const char *language : {"en", "zh"}) {
            QVERIFY2(AddressService::loadAddressDataNow(AppLocale{QString::fromLatin1(language), {}}), language);
            // Only the number of countries is compared between the resource copy and the
            // source-tree copy, not their contents.
            QCOMPARE(AddressService::countries().size(), shipped(QString::fromLatin1(language)).size());
        }
    }
};

QTEST_GUILESS_MAIN(AddressAssetsTest)
#include "test_address_assets.moc"
