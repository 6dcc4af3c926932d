// The chart tables (ten gods, hidden stems, na yin, element counts), reading the
// server's eight characters, and the chart card's state built on them.
#include "services/chart/chart_reading.h"
#include "support/test_context.h"
#include "widgets/chat/chart_card_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace ChartReading;

namespace {
const QString kStems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");

// Only name, gender and pillars are set, because the card builds everything it shows from the
// pillar text plus the name.
BaziResult chartOf(const QString &eight, const QString &name = QStringLiteral("张三"))
{
    BaziResult r;
    r.name = name;
    r.gender = QStringLiteral("男");
    r.eightCharacters = eight;
    return r;
}

// "戊偏财 乙劫财 癸正印": each hidden stem with its god.
QString hiddenLine(const QVariantMap &pillar)
{
    // Joins each hidden entry's stem and god in list order, main stem first, so one string
    // comparison checks both order and gods.
    QStringList parts;
    for (const QVariant &h : pillar.value(QStringLiteral("hidden")).toList())
        parts << h.toMap().value(QStringLiteral("stem")).toString() + h.toMap().value(QStringLiteral("god")).toString();
    return parts.join(QLatin1Char(' '));
}
} // namespace

class ChartReadingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every stem against every day master, written out by hand from the rule
    // "same element: 比肩/劫财; I generate: 食神/伤官; I control: 偏财/正财;
    // controls me: 七杀/正官; generates me: 偏印/正印", same polarity first.
    void tenGodsOfEveryDayMaster_data()
    {
        QTest::addColumn<QString>("dayMaster");
        QTest::addColumn<QStringList>("gods"); // for 甲 .. 癸
        // The row name is the day master itself, and the ten gods split on spaces are indexed by
        // stem, 甲 at 0 through 癸 at 9.
        const auto row = [](const char16_t *day, const char16_t *gods) {
            QTest::newRow(QString::fromUtf16(day).toUtf8())
                << QString::fromUtf16(day) << QString::fromUtf16(gods).split(QLatin1Char(' '));
        };
        row(u"甲", u"比肩 劫财 食神 伤官 偏财 正财 七杀 正官 偏印 正印");
        row(u"乙", u"劫财 比肩 伤官 食神 正财 偏财 正官 七杀 正印 偏印");
        row(u"丙", u"偏印 正印 比肩 劫财 食神 伤官 偏财 正财 七杀 正官");
        row(u"丁", u"正印 偏印 劫财 比肩 伤官 食神 正财 偏财 正官 七杀");
        row(u"戊", u"七杀 正官 偏印 正印 比肩 劫财 食神 伤官 偏财 正财");
        row(u"己", u"正官 七杀 正印 偏印 劫财 比肩 伤官 食神 正财 偏财");
        row(u"庚", u"偏财 正财 七杀 正官 偏印 正印 比肩 劫财 食神 伤官");
        row(u"辛", u"正财 偏财 正官 七杀 正印 偏印 劫财 比肩 伤官 食神");
        row(u"壬", u"食神 伤官 偏财 正财 七杀 正官 偏印 正印 比肩 劫财");
        row(u"癸", u"伤官 食神 正财 偏财 正官 七杀 正印 偏印 劫财 比肩");
    }
    // For 丙 (index 2) against 甲 (index 0): wood generates fire and both stems are yang, so the
    // result is 偏印, the first entry in the 丙 row.
    void tenGodsOfEveryDayMaster()
    {
        QFETCH(QString, dayMaster);
        QFETCH(QStringList, gods);
        const int day = stemIndex(dayMaster[0]);
        QVERIFY(day >= 0);
        for (int stem = 0; stem < 10; ++stem)
            QCOMPARE(tenGodName(tenGod(day, stem), UiLanguage::Zh), gods[stem]);
    }

    void tenGodNamesInEveryLanguage()
    {
        // Rows follow the order tenGod(0, stem) yields for stems 甲 to 癸, each giving the
        // simplified, traditional and English names.
        const QList<std::array<const char16_t *, 3>> names = {
            {u"比肩", u"比肩", u"Friend"},
            {u"劫财", u"劫財", u"Rob Wealth"},
            {u"食神", u"食神", u"Eating God"},
            {u"伤官", u"傷官", u"Hurting Officer"},
            {u"偏财", u"偏財", u"Indirect Wealth"},
            {u"正财", u"正財", u"Direct Wealth"},
            {u"七杀", u"七殺", u"Seven Killings"},
            {u"正官", u"正官", u"Direct Officer"},
            {u"偏印", u"偏印", u"Indirect Resource"},
            {u"正印", u"正印", u"Direct Resource"},
        };
        // 甲 as day master meets the gods in their order.
        for (int stem = 0; stem < 10; ++stem) {
            const TenGod god = tenGod(0, stem);
            QCOMPARE(tenGodName(god, UiLanguage::Zh), QString::fromUtf16(names[stem][0]));
            QCOMPARE(tenGodName(god, UiLanguage::ZhHant), QString::fromUtf16(names[stem][1]));
            QCOMPARE(tenGodName(god, UiLanguage::En), QString::fromUtf16(names[stem][2]));
        }
    }

    void elementsAndHiddenStemsOfEveryBranch()
    {
        // Branch, its element, its hidden stems main first.
        const QStringList table = QStringLiteral("子水癸 丑土己癸辛 寅木甲丙戊 卯木乙 辰土戊乙癸 巳火丙庚戊 "
                                                 "午火丁己 未土己丁乙 申金庚壬戊 酉金辛 戌土戊辛丁 亥水壬甲")
                                      .split(QLatin1Char(' '));
        QCOMPARE(table.size(), 12);
        for (int b = 0; b < 12; ++b) {
            const QString &row = table[b];
            QCOMPARE(branchChar(b), row[0]);
            QCOMPARE(elementName(branchElement(b), UiLanguage::Zh), QString(row[1]));
            QString hidden;
            for (int stem : hiddenStems(b))
                hidden += stemChar(stem);
            QCOMPARE(hidden, row.mid(2));
        }
        // Stems: element by pairs, yang first.
        const QString stemElements = QStringLiteral("木木火火土土金金水水");
        for (int s = 0; s < 10; ++s) {
            QCOMPARE(elementName(stemElement(s), UiLanguage::Zh), QString(stemElements[s]));
            QCOMPARE(stemIsYang(s), s % 2 == 0);
        }
    }

    // The sixty pillars in order, two to a name.
    void naYinOfAllSixtyPillars()
    {
        // Each entry holds two consecutive pillars of the sixty-pillar cycle followed by their
        // shared na yin name, whose last character is its element.
        const QStringList table = QStringLiteral(
            "甲子乙丑海中金 丙寅丁卯炉中火 戊辰己巳大林木 庚午辛未路旁土 壬申癸酉剑锋金 甲戌乙亥山头火 "
            "丙子丁丑涧下水 戊寅己卯城头土 庚辰辛巳白蜡金 壬午癸未杨柳木 甲申乙酉泉中水 丙戌丁亥屋上土 "
            "戊子己丑霹雳火 庚寅辛卯松柏木 壬辰癸巳长流水 甲午乙未沙中金 丙申丁酉山下火 戊戌己亥平地木 "
            "庚子辛丑壁上土 壬寅癸卯金箔金 甲辰乙巳覆灯火 丙午丁未天河水 戊申己酉大驿土 庚戌辛亥钗钏金 "
            "壬子癸丑桑柘木 甲寅乙卯大溪水 丙辰丁巳沙中土 戊午己未天上火 庚申辛酉石榴木 壬戌癸亥大海水")
                                      .split(QLatin1Char(' '));
        QCOMPARE(table.size(), 30);
        for (int i = 0; i < 30; ++i) {
            const QString &row = table[i];
            for (int k = 0; k < 2; ++k) {
                const Pillar p{stemIndex(row[2 * k]), branchIndex(row[2 * k + 1])};
                // Two pillars per entry, so the cycle position is 2*i+k: 丙寅, the first pillar of
                // entry 1, sits at 2, and its na yin index is 1.
                QCOMPARE(jiaziIndex(p), 2 * i + k);
                QCOMPARE(naYinIndex(p), i);
                QCOMPARE(naYinName(naYinIndex(p), UiLanguage::Zh), row.mid(4));
                // The na yin's element is the last character of its name.
                QCOMPARE(elementName(naYinElement(i), UiLanguage::Zh), QString(row.back()));
            }
        }
        // Stem 9 with branch 11 is the last pillar of the cycle, whose na yin is the last entry,
        // 29.
        const int last = naYinIndex({9, 11}); // 癸亥
        // Stem 2 with branch 0 is 丙子, entry 6 of the table, so its names are checked in
        // traditional characters and in English.
        QCOMPARE(naYinName(naYinIndex({2, 0}), UiLanguage::ZhHant), QStringLiteral("澗下水"));
        QCOMPARE(naYinName(naYinIndex({2, 0}), UiLanguage::En), QStringLiteral("Ravine Water"));
        QCOMPARE(naYinName(last, UiLanguage::En), QStringLiteral("Ocean Water"));
        // Mixed polarity is not a pillar.
        QCOMPARE(jiaziIndex({0, 1}), -1);
        QCOMPARE(naYinIndex({1, 0}), -1);
    }

    // Only the eight visible characters are counted, never hidden stems, so the counts always add
    // up to 8.
    void elementCountsOfTwoCharts_data()
    {
        QTest::addColumn<QString>("eight");
        QTest::addColumn<QList<int>>("counts"); // Wood, Fire, Earth, Metal, Water
        QTest::newRow("庚午 己卯 丙子 壬辰") << QStringLiteral("庚午 己卯 丙子 壬辰") << QList<int>{1, 2, 2, 1, 2};
        // 甲 and 寅 and 甲 are wood, 丙 and 午 are fire, the two 辰 are earth and 庚 is metal, giving
        // 3,2,2,1,0.
        QTest::newRow("甲辰 丙寅 甲辰 庚午") << QStringLiteral("甲辰 丙寅 甲辰 庚午") << QList<int>{3, 2, 2, 1, 0};
    }
    void elementCountsOfTwoCharts()
    {
        QFETCH(QString, eight);
        QFETCH(QList<int>, counts);
        const auto chart = readEightCharacters(eight);
        QVERIFY(chart);
        const std::array<int, 5> got = elementCounts(*chart);
        QCOMPARE(QList<int>(got.begin(), got.end()), counts);
    }

    // The four pillars wherever the characters stand, in each language's chart text.
    void readsOnlyWholeCharts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("zh") << QStringLiteral("庚午 己卯 丙子 壬辰") << true;
        QTest::newRow("zh_Hant, labelled") << QStringLiteral("年柱庚午 月柱己卯 日柱丙子 時柱壬辰") << true;
        QTest::newRow("en with romanisation")
            << QStringLiteral("庚午 己卯 丙子 壬辰 (Geng Wu, Ji Mao, Bing Zi, Ren Chen)") << true;
        QTest::newRow("extra and edge spaces") << QStringLiteral("  庚午   己卯\t丙子\n壬辰 ") << true;
        QTest::newRow("ideographic spaces") << QStringLiteral("庚午\u3000己卯\u3000\u3000丙子\u3000壬辰") << true;
        QTest::newRow("no separators") << QStringLiteral("庚午己卯丙子壬辰") << true;
        QTest::newRow("trailing hour word") << QStringLiteral("庚午 己卯 丙子 壬辰时") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << QStringLiteral(" \u3000 ") << false;
        QTest::newRow("three pillars") << QStringLiteral("甲子 乙丑 丙寅") << false;
        QTest::newRow("five pillars") << QStringLiteral("甲子 乙丑 丙寅 丁卯 戊辰") << false;
        QTest::newRow("latin only") << QStringLiteral("Geng Wu Ji Mao Bing Zi Ren Chen") << false;
        QTest::newRow("latin pillars") << QStringLiteral("ab cd ef gh") << false;
        // A branch before its stem, two stems side by side, a character that is neither stem nor
        // branch, or any mixed-polarity pair (even inside brackets) makes the whole text
        // unreadable.
        QTest::newRow("branch in stem place") << QStringLiteral("午庚 己卯 丙子 壬辰") << false;
        QTest::newRow("two stems") << QStringLiteral("庚午 己卯 丙丁 壬辰") << false;
        QTest::newRow("unknown character") << QStringLiteral("庚午 己卯 丙子 壬龙") << false;
        QTest::newRow("mixed polarity") << QStringLiteral("甲丑 己卯 丙子 壬辰") << false;
        QTest::newRow("mixed polarity in the romanisation")
            << QStringLiteral("庚午 己卯 丙子 壬辰 (甲丑)") << false;
    }
    void readsOnlyWholeCharts()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        const auto chart = readEightCharacters(text);
        QCOMPARE(chart.has_value(), readable);
        if (readable) {
            // As stem and branch indexes: 庚午 is (6,6), 己卯 (5,3), 丙子 (2,0) and 壬辰 (8,4); every
            // readable row must give exactly this chart.
            const Chart expected{{Pillar{6, 6}, Pillar{5, 3}, Pillar{2, 0}, Pillar{8, 4}}};
            QCOMPARE(*chart, expected);
        }
    }

    // Two charts worked by hand, as the card shows them.
    void cardPillarsOfWorkedCharts_data()
    {
        QTest::addColumn<QString>("eight");
        QTest::addColumn<QStringList>("gods"); // stem gods, year .. hour
        QTest::addColumn<QStringList>("hidden"); // per pillar
        QTest::addColumn<QStringList>("naYin");
        QTest::newRow("丙 day master")
            << QStringLiteral("庚午 己卯 丙子 壬辰")
            << QStringLiteral("偏财 伤官 日主 七杀").split(QLatin1Char(' '))
            << QStringList{QStringLiteral("丁劫财 己伤官"), QStringLiteral("乙正印"), QStringLiteral("癸正官"),
                           QStringLiteral("戊食神 乙正印 癸正官")}
            << QStringLiteral("路旁土 城头土 涧下水 长流水").split(QLatin1Char(' '));
        QTest::newRow("甲 day master")
            << QStringLiteral("甲辰 丙寅 甲辰 庚午")
            << QStringLiteral("比肩 食神 日主 七杀").split(QLatin1Char(' '))
            << QStringList{QStringLiteral("戊偏财 乙劫财 癸正印"), QStringLiteral("甲比肩 丙食神 戊偏财"),
                           QStringLiteral("戊偏财 乙劫财 癸正印"), QStringLiteral("丁伤官 己正财")}
            << QStringLiteral("覆灯火 炉中火 覆灯火 路旁土").split(QLatin1Char(' '));
        QTest::newRow("癸 day master, yin")
            << QStringLiteral("辛酉 丁酉 癸巳 己未")
            << QStringLiteral("偏印 偏财 日主 七杀").split(QLatin1Char(' '))
            << QStringList{QStringLiteral("辛偏印"), QStringLiteral("辛偏印"), QStringLiteral("丙正财 庚正印 戊正官"),
                           QStringLiteral("己七杀 丁偏财 乙食神")}
            << QStringLiteral("石榴木 山下火 长流水 天上火").split(QLatin1Char(' '));
    }
    void cardPillarsOfWorkedCharts()
    {
        QFETCH(QString, eight);
        QFETCH(QStringList, gods);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, naYin);
        TestContext ctx;
        // The card reads the language from the test context's navigator, so it must be set before
        // the pillar texts are read.
        ctx.navigator.uiLanguage = UiLanguage::Zh;
        ChartCardState state;
        state.setChart(QVariant::fromValue(chartOf(eight)));
        QVERIFY(state.valid());
        const QVariantList pillars = state.pillars();
        QCOMPARE(pillars.size(), 4);
        const QStringList eightList = eight.split(QLatin1Char(' '));
        for (int i = 0; i < 4; ++i) {
            const QVariantMap p = pillars[i].toMap();
            QCOMPARE(p.value(QStringLiteral("stem")).toString() + p.value(QStringLiteral("branch")).toString(),
                     eightList[i]);
            QCOMPARE(p.value(QStringLiteral("stemGod")).toString(), gods[i]);
            // Only the third pillar, the day pillar, is marked as day master.
            QCOMPARE(p.value(QStringLiteral("dayMaster")).toBool(), i == 2);
            QCOMPARE(hiddenLine(p), hidden[i]);
            QCOMPARE(p.value(QStringLiteral("naYin")).toString(), naYin[i]);
        }
    }

    void cardTextsFollowTheLanguage()
    {
        TestContext ctx;
        ChartCardState state;
        // Ideographic and doubled spaces in the stored pillars must not show in the summary, which
        // prints them with single spaces.
        state.setChart(QVariant::fromValue(chartOf(QStringLiteral("庚午\u3000己卯  丙子 壬辰"))));
        struct Case
        {
            UiLanguage language;
            QString summary, year, yearGod, waterName;
        };
        const QList<Case> cases = {
            {UiLanguage::Zh, QStringLiteral("张三 · 庚午 己卯 丙子 壬辰 · 日主丙火"), QStringLiteral("年柱"),
             QStringLiteral("偏财"), QStringLiteral("水")},
            {UiLanguage::ZhHant, QStringLiteral("张三 · 庚午 己卯 丙子 壬辰 · 日主丙火"), QStringLiteral("年柱"),
             QStringLiteral("偏財"), QStringLiteral("水")},
            {UiLanguage::En, QStringLiteral("张三 · 庚午 己卯 丙子 壬辰 · Day Master 丙 (Fire)"), QStringLiteral("Year"),
             QStringLiteral("Indirect Wealth"), QStringLiteral("Water")},
        };
        for (const Case &c : cases) {
            // Only the navigator language changes between cases, so summary, labels, gods and
            // element names must follow it without setChart being called again.
            ctx.navigator.uiLanguage = c.language;
            QCOMPARE(state.summary(), c.summary);
            const QVariantMap year = state.pillars().first().toMap();
            QCOMPARE(year.value(QStringLiteral("label")).toString(), c.year);
            QCOMPARE(year.value(QStringLiteral("stemGod")).toString(), c.yearGod);
            const QVariantMap water = state.elements().last().toMap();
            QCOMPARE(water.value(QStringLiteral("name")).toString(), c.waterName);
            // 子 and 壬 are water, so the last element entry counts 2 in every language.
            QCOMPARE(water.value(QStringLiteral("count")).toInt(), 2);
        }
        // After the loop the language is still English, so the day pillar's god slot shows the
        // English day master label.
        QCOMPARE(state.pillars()[2].toMap().value(QStringLiteral("stemGod")).toString(), QStringLiteral("Day Master"));
    }

    // No card for what cannot be read, and no leftovers of an earlier chart.
    void unreadableChartIsNotValid()
    {
        TestContext ctx;
        ChartCardState state;
        QVERIFY(!state.valid());
        QSignalSpy valid(&state, &ChartCardState::validChanged);
        state.setChart(QVariant::fromValue(chartOf(QStringLiteral("庚午 己卯 丙子 壬辰"))));
        QVERIFY(state.valid());
        // A three-pillar chart, an empty QVariant and a plain string instead of a record must each
        // clear the card, even right after a valid chart.
        for (const QVariant &v : {QVariant::fromValue(chartOf(QStringLiteral("甲子 乙丑 丙寅"))), QVariant(),
                                  QVariant(QStringLiteral("庚午 己卯 丙子 壬辰"))}) {
            state.setChart(QVariant::fromValue(chartOf(QStringLiteral("庚午 己卯 丙子 壬辰"))));
            state.setChart(v);
            QVERIFY(!state.valid());
            QVERIFY(state.pillars().isEmpty());
            QVERIFY(state.elements().isEmpty());
            QVERIFY(state.summary().isEmpty());
        }
        // validChanged fires only on a real change: one for the first valid chart, then one each
        // for the invalid and the valid chart in every pass, and the first pass's valid chart adds
        // nothing, so 1+1+2+2=6.
        QCOMPARE(valid.count(), 6);
    }

    // The folded flag is kept in preferences under foldedKey and is read back by each new card
    // state; a toggle in one state shows up in the states created after it.
    void foldedIsRemembered()
    {
        TestContext ctx;
        {
            ChartCardState state;
            QVERIFY(!state.folded());
            QSignalSpy spy(&state, &ChartCardState::foldedChanged);
            state.toggleFolded();
            QVERIFY(state.folded());
            state.setFolded(true);
            // setFolded(true) on an already folded card emits nothing, so the count stays at the
            // single toggle.
            QCOMPARE(spy.count(), 1);
        }
        ctx.reopenPreferences();
        // Reading the key after reopening the preferences confirms that the flag was written to
        // storage, not only held in the earlier object.
        QCOMPARE(ctx.preferences->getBool(ChartCardState::foldedKey), std::optional<bool>(true));
        ChartCardState again;
        QVERIFY(again.folded());
        again.toggleFolded();
        ChartCardState third;
        // The toggle in the previous state wrote false, so a new state starts unfolded.
        QVERIFY(!third.folded());
    }
};

QTEST_GUILESS_MAIN(ChartReadingTest)
#include "test_chart_reading.moc"
