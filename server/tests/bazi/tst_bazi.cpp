#include "bazi/bazi_calculator.h"
#include "bazi/bazi_names.h"
#include "l10n/traditional.h"
#include "support/server_fixture.h"

#include <QRegularExpression>
#include <QtTest>

// The chart: its calendar and the "/bazi/analysis" endpoint.
class BaziTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;

    static QString pillars(const FourPillars &p)
    {
        return QStringList{BaziNames::pillar(p.year), BaziNames::pillar(p.month), BaziNames::pillar(p.day),
                           BaziNames::pillar(p.hour)}
            .join(QLatin1Char(' '));
    }

    static QJsonObject birth(const QString &language)
    {
        return {{QStringLiteral("name"), QStringLiteral("王小明")},
                {QStringLiteral("birth_date"), QStringLiteral("2024-02-10")},
                {QStringLiteral("birth_time"), QStringLiteral("12:30")},
                {QStringLiteral("city"), QStringLiteral("北京市")},
                {QStringLiteral("sex"), 1},
                {QStringLiteral("language"), language},
                {QStringLiteral("world"), 2},
                {QStringLiteral("phone"), QStringLiteral("+8613800138000")}};
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }

    void pillarsOfKnownMoments_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("2000-01-01 noon") << QDate(2000, 1, 1) << QTime(12, 0) << "己卯 丙子 戊午 戊午";
        QTest::newRow("late Zi hour counts to the next day")
            << QDate(2000, 1, 1) << QTime(23, 30) << "己卯 丙子 己未 甲子";
        QTest::newRow("new year's day 2024") << QDate(2024, 2, 10) << QTime(12, 30) << "甲辰 丙寅 甲辰 庚午";
        QTest::newRow("before Lichun 2024") << QDate(2024, 2, 3) << QTime(12, 0) << "癸卯 乙丑 丁酉 丙午";
        QTest::newRow("after Lichun 2024") << QDate(2024, 2, 5) << QTime(12, 0) << "甲辰 丙寅 己亥 庚午";
    }
    void pillarsOfKnownMoments()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(pillars(BaziCalculator::create()->calculate(date, time)), expected);
    }

    void dayCycleStartsFromAKnownDay()
    {
        const auto calc = BaziCalculator::create();
        QCOMPARE(BaziNames::pillar(calc->calculate(QDate(1900, 1, 1), QTime(12, 0)).day),
                 QStringLiteral("甲戌"));
        // Sixty days later the cycle is back.
        QCOMPARE(BaziNames::pillar(calc->calculate(QDate(1900, 3, 2), QTime(12, 0)).day),
                 QStringLiteral("甲戌"));
    }

    void lunarDatesAroundNewYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("2024 new year") << QDate(2024, 2, 10) << 2024 << 1 << 1;
        QTest::newRow("2024 new year's eve") << QDate(2024, 2, 9) << 2023 << 12 << 30;
        QTest::newRow("2023 new year") << QDate(2023, 1, 22) << 2023 << 1 << 1;
        QTest::newRow("1990-03-07") << QDate(1990, 3, 7) << 1990 << 2 << 11;
    }
    void lunarDatesAroundNewYear()
    {
        QFETCH(QDate, date);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        const LunarDate lunar = ApproximateBaziCalculator::lunarDate(date);
        QCOMPARE(lunar.year, year);
        QCOMPARE(lunar.month, month);
        QCOMPARE(lunar.day, day);
    }

    void chartCarriesEveryFieldInItsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lunarMark");
        QTest::addColumn<QString>("zodiac");
        QTest::addColumn<QString>("gender");
        QTest::newRow("zh") << "zh"
                            << "农历"
                            << "龙"
                            << "男";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "農曆"
                               << "龍"
                               << "男";
        QTest::newRow("en") << "en"
                            << "Lunar"
                            << "Dragon"
                            << "Male";
    }
    void chartCarriesEveryFieldInItsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lunarMark);
        QFETCH(QString, zodiac);
        QFETCH(QString, gender);
        const QString session = s->demoSession();
        const HttpResult r = s->http().post(QStringLiteral("/api/bazi/analysis"), birth(language),
                                            TestServer::tokenOnly(session));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(true));
        const QJsonObject d = r.data();
        QVERIFY(d.value(QStringLiteral("lunar_date")).toString().contains(lunarMark));
        QVERIFY(d.value(QStringLiteral("solar_date")).toString().contains(QStringLiteral("2024")));
        QVERIFY(d.value(QStringLiteral("eight_characters"))
                    .toString()
                    .startsWith(QStringLiteral("甲辰 丙寅 甲辰 庚午")));
        QCOMPARE(d.value(QStringLiteral("zodiac")).toString(), zodiac);
        QCOMPARE(d.value(QStringLiteral("gender")).toString(), gender);
        QCOMPARE(d.value(QStringLiteral("language")).toString(), language);
        const QString wuxing = d.value(QStringLiteral("wuxing")).toString();
        const auto m = QRegularExpression(QStringLiteral("^木:(\\d),火:(\\d),土:(\\d),金:(\\d),水:(\\d)$"))
                           .match(wuxing);
        QVERIFY2(m.hasMatch(), qPrintable(wuxing));
        int total = 0;
        for (int i = 1; i <= 5; ++i)
            total += m.captured(i).toInt();
        QCOMPARE(total, 8);
        QVERIFY(d.value(QStringLiteral("id")).toInteger() > 0);
        QCOMPARE(d.value(QStringLiteral("bazi_id")), d.value(QStringLiteral("id")));

        // The same birth gives the same chart, under a new id.
        const QJsonObject again =
            s->http()
                .post(QStringLiteral("/api/bazi/analysis"), birth(language), TestServer::tokenOnly(session))
                .data();
        for (const char *key : {"lunar_date", "solar_date", "eight_characters", "zodiac", "wuxing"})
            QCOMPARE(again.value(QLatin1String(key)), d.value(QLatin1String(key)));
        QVERIFY(again.value(QStringLiteral("id")) != d.value(QStringLiteral("id")));
    }

    void chartCostsTenCredits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zh") << "zh"
                            << "积分不足";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "積分不足";
        QTest::newRow("en") << "en"
                            << "Insufficient credits";
    }
    void chartCostsTenCredits()
    {
        QFETCH(QString, language);
        QFETCH(QString, refusal);
        const QString email = QStringLiteral("chart-%1@example.com").arg(language);
        const QString session = s->newUserSession(email, 19);
        QCOMPARE(
            s->http()
                .post(QStringLiteral("/api/bazi/analysis"), birth(language), TestServer::session(session))
                .status,
            200);
        QCOMPARE(s->credits(session), 9);
        const HttpResult refused = s->http().post(QStringLiteral("/api/bazi/analysis"), birth(language),
                                                  TestServer::session(session));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.message(), refusal);
        QCOMPARE(s->credits(session), 9);
    }

    void traditionalTextKeepsTheBranchesAndMeaning()
    {
        QCOMPARE(Traditional::convert(QStringLiteral("积分不足")), QStringLiteral("積分不足"));
        QCOMPARE(Traditional::convert(QStringLiteral("农历己丑年腊月")), QStringLiteral("農曆己丑年臘月"));
        QCOMPARE(Traditional::convert(QStringLiteral("《周易》云")), QStringLiteral("《周易》云"));
        QCOMPARE(Traditional::convert(QStringLiteral("该邮箱已被注册")), QStringLiteral("該郵箱已被註冊"));
    }
};

QTEST_MAIN(BaziTest)
#include "tst_bazi.moc"
