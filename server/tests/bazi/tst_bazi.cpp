/*
 * Drives the bazi analysis endpoint of a running TestServer over HTTP and checks the chart fields
 * it returns for zh, zh-TW and en, and what a chart costs. One server is started in initTestCase
 * and shared by every HTTP test, each of which takes its own session from it. Each data function
 * supplies per-language expected strings, which the matching test fetches with QFETCH and compares
 * field by field. A last test calls the simplified-to-traditional converter directly, with no
 * server involved.
 */
#include "l10n/traditional.h"
#include "support/server_fixture.h"

#include <QtTest>

// The "/bazi/analysis" endpoint: the chart texts in each language and the price.
class BaziTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;

    // Every field but language is fixed, so two posts in the same language must yield the same
    // chart. The expected texts place this birth on day 1 of month 1 of lunar year 甲辰, in the 午
    // hour.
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
    // The server is built once and kept for the whole run, so users and records created by one
    // test are still there for the next.
    void initTestCase() { s = std::make_unique<TestServer>(); }

    void chartCarriesEveryFieldInItsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lunar");
        QTest::addColumn<QString>("solar");
        QTest::addColumn<QString>("eight");
        QTest::addColumn<QString>("zodiac");
        QTest::addColumn<QString>("gender");
        // zh and zh-TW share the solar date and the pillars and differ only in script. The en row
        // keeps the Chinese in parentheses and adds a romanised reading, and its hour is in
        // simplified script (午时).
        QTest::newRow("zh") << "zh"
                            << "农历甲辰年正月初一 午时"
                            << "2024年2月10日 12:30"
                            << "甲辰 丙寅 甲辰 庚午"
                            << "龙"
                            << "男";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "農曆甲辰年正月初一 午時"
                               << "2024年2月10日 12:30"
                               << "甲辰 丙寅 甲辰 庚午"
                               << "龍"
                               << "男";
        QTest::newRow("en") << "en"
                            << "Lunar year Jia Chen (甲辰), 1st month (正月), day 1 (初一), Wu hour (午时)"
                            << "10 February 2024, 12:30"
                            << "甲辰 丙寅 甲辰 庚午 (Jia Chen, Bing Yin, Jia Chen, Geng Wu)"
                            << "Dragon (龙, Long)"
                            << "Male";
    }
    void chartCarriesEveryFieldInItsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lunar);
        QFETCH(QString, solar);
        QFETCH(QString, eight);
        QFETCH(QString, zodiac);
        QFETCH(QString, gender);
        // Here the session goes through tokenOnly, while the credit test passes it through
        // TestServer::session.
        const QString session = s->demoSession();
        const HttpResult r = s->http().post(QStringLiteral("/api/bazi/analysis"), birth(language),
                                            TestServer::tokenOnly(session));
        QCOMPARE(r.status, 200);
        // toInt(-1) makes a missing code fail the check instead of reading as 0. Both code 0 and
        // status true are required.
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(true));
        const QJsonObject d = r.data();
        QCOMPARE(d.value(QStringLiteral("lunar_date")).toString(), lunar);
        QCOMPARE(d.value(QStringLiteral("solar_date")).toString(), solar);
        QCOMPARE(d.value(QStringLiteral("eight_characters")).toString(), eight);
        QCOMPARE(d.value(QStringLiteral("zodiac")).toString(), zodiac);
        QCOMPARE(d.value(QStringLiteral("gender")).toString(), gender);
        // The language code comes back exactly as it was sent.
        QCOMPARE(d.value(QStringLiteral("language")).toString(), language);
        // 甲辰 丙寅 甲辰 庚午: 木 甲甲寅, 火 丙午, 土 辰辰, 金 庚.
        QCOMPARE(d.value(QStringLiteral("wuxing")).toString(), QStringLiteral("木:3,火:2,土:2,金:1,水:0"));
        QVERIFY(d.value(QStringLiteral("id")).toInteger() > 0);
        // bazi_id must equal id, and id must be positive.
        QCOMPARE(d.value(QStringLiteral("bazi_id")), d.value(QStringLiteral("id")));

        // The same birth gives the same chart, under a new id.
        const QJsonObject again =
            s->http()
                .post(QStringLiteral("/api/bazi/analysis"), birth(language), TestServer::tokenOnly(session))
                .data();
        // id is left out because it changes. gender and language are not compared a second time.
        for (const char *key : {"lunar_date", "solar_date", "eight_characters", "zodiac", "wuxing"})
            QCOMPARE(again.value(QLatin1String(key)), d.value(QLatin1String(key)));
        // Each post stores a new record, even for an identical birth.
        QVERIFY(again.value(QStringLiteral("id")) != d.value(QStringLiteral("id")));
    }

    // The refusal message is localised like the chart texts.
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
        // The email includes the language, so each row makes a fresh user on the shared server.
        const QString email = QStringLiteral("chart-%1@example.com").arg(language);
        // Starting from 19 credits, the first chart costs 10 and leaves 9. That is below the 10 a
        // second chart needs, so the second post is refused with 403, and the balance still reads
        // 9, showing that nothing was charged for the refusal.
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

    // The cases show that 云 stays 云 in 《周易》云, that the branch 丑 in 己丑 is kept, and that 腊月 becomes
    // 臘月 and 注册 becomes 註冊.
    void traditionalTextKeepsTheBranchesAndMeaning()
    {
        QCOMPARE(Traditional::convert(QStringLiteral("积分不足")), QStringLiteral("積分不足"));
        QCOMPARE(Traditional::convert(QStringLiteral("农历己丑年腊月")), QStringLiteral("農曆己丑年臘月"));
        QCOMPARE(Traditional::convert(QStringLiteral("《周易》云")), QStringLiteral("《周易》云"));
        QCOMPARE(Traditional::convert(QStringLiteral("该邮箱已被注册")), QStringLiteral("該郵箱已被註冊"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(BaziTest)
#include "tst_bazi.moc"
