/*
 * Checks the almanac model against published values. Solar term and new-moon instants, returned as
 * day numbers, are converted to China Standard Time and compared within a minute. The
 * ChineseCalendar held by the shared AlmanacCalculator is checked for new-year dates, leap months
 * and year lengths over 1901–2099. The four pillars are checked for births on either side of 节
 * instants and of the 23:00 day change. The static helpers parse UTC+8 text, join pillars into one
 * comparable string, and compare lunar dates field by field. The last tests cover out-of-range
 * input and the localised lunar date text.
 */
#include "astro/astro_time.h"
#include "astro/new_moon.h"
#include "astro/solar_terms.h"
#include "bazi/almanac_calculator.h"
#include "bazi/bazi_names.h"

#include <QtTest>

// Registers LunarDate so it can serve as a QTest data column in lunarDateTexts_data.
Q_DECLARE_METATYPE(LunarDate)

// The almanac behind a chart: solar terms, new moons, the lunar calendar and
// the four pillars, against published values.
class BaziCalendarTest : public QObject
{
    Q_OBJECT

    AlmanacCalculator calc;

    // The time is pinned to a fixed offset of 8 × 3600 = 28800 s rather than a named zone, so no
    // daylight-saving rule applies. Text that does not match the format gives an invalid
    // QDateTime.
    static QDateTime china(const QString &text)
    {
        QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
        t.setTimeZone(QTimeZone(8 * 3600));
        return t;
    }

    // The order year, month, day, hour matches the space-separated expected strings, such as "甲辰
    // 丙寅 戊戌 庚申".
    static QString pillars(const FourPillars &p)
    {
        return QStringList{BaziNames::pillar(p.year), BaziNames::pillar(p.month), BaziNames::pillar(p.day),
                           BaziNames::pillar(p.hour)}
            .join(QLatin1Char(' '));
    }

    // A failing QCOMPARE here returns only from this helper. The test is marked failed, but the
    // caller keeps running.
    static void compareLunar(const LunarDate &lunar, int year, int month, int day, bool leap)
    {
        QCOMPARE(lunar.year, year);
        QCOMPARE(lunar.month, month);
        QCOMPARE(lunar.day, day);
        QCOMPARE(lunar.leapMonth, leap);
    }

private slots:
    // Published to the minute (China Standard Time); the model is within
    // seconds of them, so a minute covers their rounding.
    void solarTermsMatchPublishedInstants_data()
    {
        // index counts terms from 0 within the calendar year. In the rows shown, even indexes are
        // 节 (0 Xiaohan, 2 Lichun, 4 Jingzhe, 22 Daxue) and odd ones are 中气 (5, 11, 17, 23 are the
        // equinoxes and solstices).
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("published");
        QTest::newRow("2000 spring equinox") << 2000 << 5 << "2000-03-20 15:35";
        QTest::newRow("2000 summer solstice") << 2000 << 11 << "2000-06-21 09:48";
        QTest::newRow("2000 autumn equinox") << 2000 << 17 << "2000-09-23 01:27";
        QTest::newRow("2000 winter solstice") << 2000 << 23 << "2000-12-21 21:37";
        QTest::newRow("2023 Lichun") << 2023 << 2 << "2023-02-04 10:42";
        QTest::newRow("2023 Daxue") << 2023 << 22 << "2023-12-07 17:33";
        QTest::newRow("2024 Xiaohan") << 2024 << 0 << "2024-01-06 04:49";
        QTest::newRow("2024 Lichun") << 2024 << 2 << "2024-02-04 16:27";
        QTest::newRow("2024 Jingzhe") << 2024 << 4 << "2024-03-05 10:23";
        QTest::newRow("2024 spring equinox") << 2024 << 5 << "2024-03-20 11:06";
        QTest::newRow("2024 summer solstice") << 2024 << 11 << "2024-06-21 04:51";
        QTest::newRow("2024 autumn equinox") << 2024 << 17 << "2024-09-22 20:44";
        QTest::newRow("2024 winter solstice") << 2024 << 23 << "2024-12-21 17:21";
        QTest::newRow("2025 Lichun") << 2025 << 2 << "2025-02-03 22:10";
    }
    void solarTermsMatchPublishedInstants()
    {
        QFETCH(int, year);
        QFETCH(int, index);
        QFETCH(QString, published);
        // secsTo gives the signed gap in seconds, and up to 60 s either way passes. On failure,
        // the computed instant is printed in ISO form.
        const QDateTime computed = AstroTime::toChinaTime(SolarTerms::instant(year, index));
        const qint64 off = china(published).secsTo(computed);
        QVERIFY2(std::abs(off) <= 60, qPrintable(computed.toString(Qt::ISODate)));
    }

    // The June solstice of 1962 from the full VSOP87 series: 21 June,
    // 21:24:42 TT (Meeus, Astronomical Algorithms, ch. 27).
    void solarTermOfTheWorkedExample()
    {
        // The computed instant is converted from UT to TT so it can be compared with a TT value.
        const double tt = AstroTime::ttFromUt(SolarTerms::instant(1962, 11));
        // The Julian day of a date is reckoned at noon, so subtracting 0.5 gives midnight. Adding
        // 21×3600 + 24×60 + 42 = 77082 s, or about 0.89215 of a day, gives 21:24:42. The tolerance
        // is 15 s.
        const double published =
            double(QDate(1962, 6, 21).toJulianDay()) - 0.5 + (21 * 3600 + 24 * 60 + 42) / 86400.0;
        QVERIFY2(std::abs(tt - published) * 86400 < 15, qPrintable(QString::number(tt, 'f', 5)));
    }

    void newMoonsMatchPublishedInstants_data()
    {
        // The row names give the date in UT, while the values are in UTC+8, which can cross
        // midnight. For example, 18:14 UT on 6 January is 02:14 on 7 January.
        QTest::addColumn<QString>("published");
        QTest::newRow("6 January 2000") << "2000-01-07 02:14";
        QTest::newRow("eclipse of 21 August 2017") << "2017-08-22 02:30";
        QTest::newRow("new year 2024") << "2024-02-10 06:59";
    }
    void newMoonsMatchPublishedInstants()
    {
        QFETCH(QString, published);
        const QDateTime t = china(published);
        // Adding 0.1 day (2.4 h) keeps a computed instant that falls just after the published one
        // at or before the probe, so the intended lunation is picked and not the previous one.
        const double jd = AstroTime::fromChinaTime(t.date(), t.time());
        const QDateTime computed =
            AstroTime::toChinaTime(NewMoon::instant(NewMoon::lunationAtOrBefore(jd + 0.1)));
        QVERIFY2(std::abs(t.secsTo(computed)) <= 60, qPrintable(computed.toString(Qt::ISODate)));
    }

    // The tolerance is one second, which is 1/86400 of a Julian day.
    void newMoonOfTheWorkedExample()
    {
        // Meeus, example 49.a: the new moon of February 1977, lunation -283.
        QVERIFY(std::abs(NewMoon::instantTt(-283) - 2443192.65118) * 86400 < 1);
    }

    void chineseNewYear_data()
    {
        QTest::addColumn<QDate>("newYear");
        // The rows span 1901 to 2099 and include new years as early as 21–22 January and as late
        // as 19–20 February.
        for (const char *date :
             {"1901-02-19", "1912-02-18", "1949-01-29", "1950-02-17", "1976-01-31", "1984-02-02",
              "1985-02-20", "1990-01-27", "1996-02-19", "2000-02-05", "2001-01-24", "2004-01-22",
              "2015-02-19", "2020-01-25", "2023-01-22", "2024-02-10", "2025-01-29", "2026-02-17",
              "2033-01-31", "2034-02-19", "2050-01-23", "2099-01-21"})
            QTest::newRow(date) << QDate::fromString(QLatin1String(date), Qt::ISODate);
    }
    void chineseNewYear()
    {
        QFETCH(QDate, newYear);
        const ChineseCalendar &cal = calc.calendar();
        // Each date must be what newYear returns for its year, must be lunar 1/1 and not leap, and
        // must follow day 29 or 30 of month 12 of the previous lunar year.
        QCOMPARE(cal.newYear(newYear.year()), newYear);
        compareLunar(cal.lunarDate(newYear), newYear.year(), 1, 1, false);
        const LunarDate eve = cal.lunarDate(newYear.addDays(-1));
        QCOMPARE(eve.year, newYear.year() - 1);
        QCOMPARE(eve.month, 12);
        QVERIFY(eve.day == 29 || eve.day == 30);
    }

    // The leap month and, where well known, the day it begins.
    void leapMonths_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("leap");
        QTest::addColumn<QDate>("firstDay");
        // An invalid QDate means only the leap month number is checked and the first-day checks
        // are skipped.
        QTest::newRow("1984") << 1984 << 10 << QDate();
        QTest::newRow("2014") << 2014 << 9 << QDate();
        QTest::newRow("2017") << 2017 << 6 << QDate(2017, 7, 23);
        QTest::newRow("2020") << 2020 << 4 << QDate(2020, 5, 23);
        QTest::newRow("2023") << 2023 << 2 << QDate(2023, 3, 22);
        QTest::newRow("2024 has none") << 2024 << 0 << QDate();
        QTest::newRow("2025") << 2025 << 6 << QDate(2025, 7, 25);
        QTest::newRow("2028") << 2028 << 5 << QDate();
        // The solstice of 2033 opens a span of 13 months whose first month
        // without a 中气 follows the 11th.
        QTest::newRow("2033") << 2033 << 11 << QDate(2033, 12, 22);
        // The leap 11th month of 2033 belongs to lunar year 2033, so lunar year 2034 reports none.
        QTest::newRow("2034 has none") << 2034 << 0 << QDate();
    }
    void leapMonths()
    {
        QFETCH(int, year);
        QFETCH(int, leap);
        QFETCH(QDate, firstDay);
        const ChineseCalendar &cal = calc.calendar();
        // leapMonth gives the number of the month that is repeated, or 0 when the year has none.
        QCOMPARE(cal.leapMonth(year), leap);
        if (firstDay.isValid()) {
            // The first day must be day 1 of the leap month, and the day before must be the
            // ordinary month of the same number with at least 29 days. For example, 2023-03-22
            // opens 闰二月, so 2023-03-21 is the last day of the plain 2nd month.
            compareLunar(cal.lunarDate(firstDay), year, leap, 1, true);
            const LunarDate before = cal.lunarDate(firstDay.addDays(-1));
            QCOMPARE(before.month, leap);
            QVERIFY(!before.leapMonth && before.day >= 29);
        }
    }

    // Over the whole range: a lunar year has 12 months (353 to 355 days) or
    // 13 with one leap month (383 to 385 days), and begins between 21
    // January and 20 February.
    void lunarYearsHaveTwelveOrThirteenMonths()
    {
        // newYear(year + 1) is also asked for, so the loop reaches 2100.
        const ChineseCalendar &cal = calc.calendar();
        for (int year = 1901; year <= 2099; ++year) {
            const QDate start = cal.newYear(year);
            const qint64 length = start.daysTo(cal.newYear(year + 1));
            const int leap = cal.leapMonth(year);
            const QString where = QString::number(year);
            QVERIFY2(start >= QDate(year, 1, 21) && start <= QDate(year, 2, 20), qPrintable(where));
            // Twelve months of 29 or 30 days give 353 to 355 days in practice, and a thirteenth
            // month gives 383 to 385.
            if (leap == 0)
                QVERIFY2(length >= 353 && length <= 355, qPrintable(where));
            else
                QVERIFY2(length >= 383 && length <= 385 && leap <= 12, qPrintable(where));
        }
    }

    void solarTermsFollowEachOther()
    {
        // Starting from the last term of 1899 makes the first gap measured the one that reaches
        // 1900 index 0. The 24 terms average about 365.24 / 24 ≈ 15.2 days apart, so 14.7 to 15.8
        // allows for the sun's uneven speed through the year.
        double previous = SolarTerms::instant(1899, 23);
        for (int year = 1900; year <= 2100; ++year) {
            for (int index = 0; index < SolarTerms::kPerYear; ++index) {
                const double t = SolarTerms::instant(year, index);
                QVERIFY2(t - previous > 14.7 && t - previous < 15.8,
                         qPrintable(QStringLiteral("%1 #%2").arg(year).arg(index)));
                previous = t;
            }
        }
    }

    void dayPillars_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("pillar");
        // Noon is used in the test below to keep these births away from the 23:00 day change.
        QTest::newRow("1900-01-01") << QDate(1900, 1, 1) << "甲戌";
        QTest::newRow("founding day 1949") << QDate(1949, 10, 1) << "甲子";
        QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << "戊午";
        QTest::newRow("new year 2024") << QDate(2024, 2, 10) << "甲辰";
    }
    void dayPillars()
    {
        QFETCH(QDate, date);
        QFETCH(QString, pillar);
        QCOMPARE(BaziNames::pillar(calc.calculate(date, QTime(12, 0)).day), pillar);
    }

    // Births a minute or two either side of a 节 and around 23:00.
    void pillarsAroundBoundaries_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("expected");
        // Lichun 2024 falls at 16:27, so 16:26 and 16:28 straddle it and change both the year and
        // month pillars. Jingzhe at 10:23 changes only the month. Xiaohan and Daxue change the
        // month but keep 癸卯, because the year pillar turns only at Lichun.
        QTest::newRow("before Lichun 2024") << "2024-02-04 16:26"
                                            << "癸卯 乙丑 戊戌 庚申";
        QTest::newRow("after Lichun 2024") << "2024-02-04 16:28"
                                           << "甲辰 丙寅 戊戌 庚申";
        QTest::newRow("before Jingzhe 2024") << "2024-03-05 10:21"
                                             << "甲辰 丙寅 戊辰 丁巳";
        QTest::newRow("after Jingzhe 2024") << "2024-03-05 10:24"
                                            << "甲辰 丁卯 戊辰 丁巳";
        QTest::newRow("before Xiaohan 2024") << "2024-01-06 04:48"
                                             << "癸卯 甲子 己巳 丙寅";
        QTest::newRow("after Xiaohan 2024") << "2024-01-06 04:51"
                                            << "癸卯 乙丑 己巳 丙寅";
        QTest::newRow("before Daxue 2023") << "2023-12-07 17:32"
                                           << "癸卯 癸亥 己亥 癸酉";
        QTest::newRow("after Daxue 2023") << "2023-12-07 17:35"
                                          << "癸卯 甲子 己亥 癸酉";
        // At 23:00 the day pillar moves from 戊午 to 己未 and the hour becomes 甲子. That holds through
        // 00:59, and at 01:00 only the hour changes, to 乙丑.
        QTest::newRow("2000-01-01 22:59") << "2000-01-01 22:59"
                                          << "己卯 丙子 戊午 癸亥";
        QTest::newRow("2000-01-01 23:00 opens the next day") << "2000-01-01 23:00"
                                                             << "己卯 丙子 己未 甲子";
        QTest::newRow("2000-01-02 00:59") << "2000-01-02 00:59"
                                          << "己卯 丙子 己未 甲子";
        QTest::newRow("2000-01-02 01:00") << "2000-01-02 01:00"
                                          << "己卯 丙子 己未 乙丑";
    }
    void pillarsAroundBoundaries()
    {
        QFETCH(QString, birth);
        QFETCH(QString, expected);
        const QDateTime t = china(birth);
        // All four pillars are compared as one string, so a failure shows the whole chart.
        QCOMPARE(pillars(calc.calculate(t.date(), t.time())), expected);
    }

    // The 子 hour from 23:00 belongs to the next day for the day pillar and
    // the lunar date alike, also across a lunar new year and a month's end.
    void ziHourBelongsToTheDayItOpens_data()
    {
        // The rows cross a lunar year's end, the end of the month before a leap month, and the
        // last day of 2100.
        QTest::addColumn<QDate>("date");
        QTest::newRow("lunar new year's eve 2024") << QDate(2024, 2, 9);
        QTest::newRow("before the leap month of 2033") << QDate(2033, 12, 21);
        QTest::newRow("last day of 2100") << QDate(2100, 12, 31);
    }
    void ziHourBelongsToTheDayItOpens()
    {
        QFETCH(QDate, date);
        // 23:30 and the next day's 00:30 both fall in the 子 hour and must agree on the day, the
        // hour and the lunar date. 22:59 on the same date must still differ in both the day pillar
        // and the lunar day.
        const FourPillars late = calc.calculate(date, QTime(23, 30));
        const FourPillars early = calc.calculate(date.addDays(1), QTime(0, 30));
        QCOMPARE(BaziNames::pillar(late.day), BaziNames::pillar(early.day));
        QCOMPARE(BaziNames::pillar(late.hour), BaziNames::pillar(early.hour));
        compareLunar(late.lunar, early.lunar.year, early.lunar.month, early.lunar.day, early.lunar.leapMonth);
        const FourPillars evening = calc.calculate(date, QTime(22, 59));
        QVERIFY(BaziNames::pillar(evening.day) != BaziNames::pillar(late.day));
        QVERIFY(evening.lunar.day != late.lunar.day);
    }

    // Out-of-range or invalid input gives a lunar year of 0, an invalid QDate, or an empty date
    // text, rather than an error.
    void datesOutsideTheModelGiveEmptyAnswers()
    {
        const ChineseCalendar &cal = calc.calendar();
        QCOMPARE(cal.lunarDate(QDate(1799, 12, 31)).year, 0);
        QCOMPARE(cal.lunarDate(QDate()).year, 0);
        QVERIFY(!cal.newYear(2201).isValid());
        const FourPillars p = calc.calculate(QDate(1700, 6, 1), QTime(12, 0));
        QCOMPARE(BaziNames::lunarDateText(p.lunar, p.hour, Lang::Zh), QString());
        QCOMPARE(calc.calculate(QDate(), QTime(12, 0)).lunar.year, 0);
    }

    void lunarDateTexts_data()
    {
        QTest::addColumn<LunarDate>("lunar");
        QTest::addColumn<int>("hourBranch");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // Braced fields are given in the order year, month, day, leapMonth. In the rows, hour
        // branch 6 is 午, 0 is 子 and 11 is 亥.
        const LunarDate newYear{2024, 1, 1, false};
        const LunarDate leap{2023, 2, 21, true};
        const LunarDate lastMonth{2023, 12, 30, false};
        QTest::newRow("zh") << newYear << 6 << "zh"
                            << "农历甲辰年正月初一 午时";
        QTest::newRow("zh leap") << leap << 0 << "zh"
                                 << "农历癸卯年闰二月廿一 子时";
        QTest::newRow("zh-TW leap") << leap << 0 << "zh-TW"
                                    << "農曆癸卯年閏二月廿一 子時";
        // Month 12 is written 臘月 rather than 十二月, and day 30 is written 三十.
        QTest::newRow("zh-TW twelfth") << lastMonth << 11 << "zh-TW"
                                       << "農曆癸卯年臘月三十 亥時";
        QTest::newRow("en") << newYear << 6 << "en"
                            << "Lunar year Jia Chen (甲辰), 1st month (正月), day 1 (初一), Wu hour (午时)";
        QTest::newRow("en leap")
            << leap << 0 << "en"
            << "Lunar year Gui Mao (癸卯), leap 2nd month (闰二月), day 21 (廿一), Zi hour (子时)";
    }
    void lunarDateTexts()
    {
        QFETCH(LunarDate, lunar);
        QFETCH(int, hourBranch);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Only the second field of Pillar, the hour branch, appears in the expected texts, so the
        // first field is given as 0.
        QCOMPARE(BaziNames::lunarDateText(lunar, Pillar{0, hourBranch}, Language::fromCode(language)),
                 expected);
    }
};

QTEST_MAIN(BaziCalendarTest)
#include "tst_bazi_calendar.moc"
