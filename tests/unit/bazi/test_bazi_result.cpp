// The chart record: building it from replies of several shapes, its stored JSON
// form, and the store of results with its limit and damaged entries.
#include "../api/api_fixture.h"
#include "models/bazi_result.h"
#include "services/chart/bazi_result_service.h"
#include "utils/preferences_store.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Invalid JSON gives a null QJsonDocument, whose object() is empty, so a malformed reply reaches
// the code under test as {} rather than failing here.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Every field is filled, so round-trip comparisons cover them all; callers vary only the name and
// creation time to tell store entries apart and order them.
BaziResult sample(const QString &name, const QDateTime &created)
{
    BaziResult r;
    r.name = name;
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("农历甲辰年正月初一 午时");
    r.solarDate = QStringLiteral("2024-02-10 12:00");
    r.eightCharacters = QStringLiteral("甲辰 丙寅 甲辰 庚午");
    r.zodiac = QStringLiteral("龙");
    // Already in colon form, which normalizeWuxing leaves untouched, so the record survives toJson
    // and fromJson unchanged.
    r.wuxing = QStringLiteral("木:3,火:2,土:2,金:1,水:0");
    r.language = QStringLiteral("zh");
    r.createdAt = created;
    return r;
}
} // namespace

class BaziResultTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a reply with the five fields fromApiResponse should pull from it; a reply
    // with no five-element value is expected to fall back to BaziResult::emptyWuxing().
    void fieldsFromReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expected"); // lunar, solar, pillars, zodiac, wuxing
        const QString empty = BaziResult::emptyWuxing();
        QTest::newRow("canonical keys in data")
            << QByteArray(R"({"code":0,"data":{"lunar_date":"L","solar_date":"S","eight_characters":"E",)"
                          R"("zodiac":"Z","wuxing":"木:1,火:1,土:1,金:1,水:1"}})")
            << QStringList{"L", "S", "E", "Z", "木:1,火:1,土:1,金:1,水:1"};
        // The pillars arrive under "bazi" and the zodiac under "animal"; the dates are absent, so
        // they come out as empty strings, not null-derived text.
        QTest::newRow("bazi instead of eight_characters")
            << QByteArray(R"({"data":{"bazi":"甲子 乙丑 丙寅 丁卯","animal":"鼠"}})")
            << QStringList{"", "", "甲子 乙丑 丙寅 丁卯", "鼠", empty};
        // Camel-case and alternative spellings ("lunarDate", "gongli", "8chars", "sx") must each
        // land in the same field as the snake-case keys.
        QTest::newRow("camel case and later spellings")
            << QByteArray(R"({"data":{"lunarDate":"L2","gongli":"S2","8chars":"E2","sx":"Z2"}})")
            << QStringList{"L2", "S2", "E2", "Z2", empty};
        // A null under the first key is treated as missing, so the lookup moves on to "nongli" and
        // takes "L3" instead of yielding empty text.
        QTest::newRow("null skipped for the next key")
            << QByteArray(R"({"data":{"lunar_date":null,"nongli":"L3"}})")
            << QStringList{"L3", "", "", "", empty};
        // Numeric values become decimal text: the integer 20240210 keeps no fraction and 1.5 stays
        // "1.5".
        QTest::newRow("numbers as decimal text")
            << QByteArray(R"({"data":{"lunar_date":20240210,"solar_date":1.5}})")
            << QStringList{"20240210", "1.5", "", "", empty};
        // "data" is a string here, not an object, so the fields are read from the top level of the
        // reply; "solar" and "shengxiao" supply the solar date and zodiac.
        QTest::newRow("reply without data object")
            << QByteArray(R"({"data":"none","solar":"S4","shengxiao":"Z4"})")
            << QStringList{"", "S4", "", "Z4", empty};
        QTest::newRow("nothing usable") << QByteArray("{}") << QStringList{"", "", "", "", empty};
    }
    // Name, gender and language come from the arguments, never from the reply, and createdAt comes
    // from the fixture clock, which is fixed so it can be compared exactly.
    void fieldsFromReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, expected);
        ApiFixture f;
        const QDateTime now(QDate(2026, 12, 15), QTime(9, 30));
        f.ctx.clock.set(now);
        const BaziResult r = BaziResult::fromApiResponse(parse(reply), QStringLiteral("zh-TW"),
                                                         QStringLiteral("林"), QStringLiteral("男"));
        QCOMPARE((QStringList{r.lunarDate, r.solarDate, r.eightCharacters, r.zodiac, r.wuxing}), expected);
        QCOMPARE(r.name, QStringLiteral("林"));
        QCOMPARE(r.gender, QStringLiteral("男"));
        QCOMPARE(r.language, QStringLiteral("zh-TW"));
        QCOMPARE(r.createdAt, now);
    }

    // Free-form counts such as "木2" are rewritten in the fixed order 木,火,土,金,水 with colons, and an
    // element that is absent or has no readable count gets 0.
    void fiveElements_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("counts without colons") << "木2,火1,土0,金3,水2" << "木:2,火:1,土:0,金:3,水:2";
        QTest::newRow("order and missing elements") << "水2,木1" << "木:1,火:0,土:0,金:0,水:2";
        QTest::newRow("count that is not a number") << "木x,火3" << "木:0,火:3,土:0,金:0,水:0";
        // When an element repeats, the later count replaces the earlier one: "木1,木4" yields 木:4.
        QTest::newRow("later part wins") << "木1,木4" << "木:4,火:0,土:0,金:0,水:0";
        // "风" is not one of the five elements and is dropped, and "火" has no count, so fire stays
        // 0 while "金1" still counts.
        QTest::newRow("unknown element and short part") << "风3,火,金1" << "木:0,火:0,土:0,金:1,水:0";
        QTest::newRow("spaces after commas") << "木2, 火1" << "木:2,火:1,土:0,金:0,水:0";
        // Input already in colon form is returned as sent, not padded out to all five elements.
        QTest::newRow("colon form kept as sent") << "木:2,火:1" << "木:2,火:1";
    }
    // Each value is checked twice: directly, and through fromApiResponse under the "five_elements"
    // key with empty language, name and gender.
    void fiveElements()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(BaziResult::normalizeWuxing(value), expected);
        // Every key spelling goes through the same normalisation.
        ApiFixture f;
        const QJsonObject reply{{QStringLiteral("data"), QJsonObject{{QStringLiteral("five_elements"), value}}}};
        QCOMPARE(BaziResult::fromApiResponse(reply, {}, {}, {}).wuxing, expected);
    }

    // The stored text has a fixed key order from name to created_at, escapes quotes, and writes
    // local time with milliseconds; both the text and the object form must read back equal to the
    // original.
    void storedFormKeepsKeyOrderAndRoundTrips()
    {
        ApiFixture f;
        // Embedded quotes and CJK text test the escaping, and the 120 ms part tests that the time
        // is written with ".120".
        const BaziResult r = sample(QStringLiteral("Ann \"A\" 林"), QDateTime(QDate(2024, 2, 10), QTime(12, 0, 5, 120)));
        const QString json = r.toJsonString();
        QVERIFY(json.startsWith(QStringLiteral("{\"name\":\"Ann \\\"A\\\" 林\",\"gender\":\"女\",\"lunar_date\"")));
        QVERIFY(json.endsWith(QStringLiteral("\"language\":\"zh\",\"created_at\":\"2024-02-10T12:00:05.120\"}")));
        QCOMPARE(BaziResult::fromJson(parse(json.toUtf8())), r);
        QCOMPARE(BaziResult::fromJson(r.toJson()), r);
    }

    // A six-digit fraction in created_at, or no created_at at all, still reads as complete; a
    // number where text is expected, or an unparseable date, marks the record faulty.
    void storedFormWithFaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("complete");
        QTest::newRow("microseconds") << QByteArray(R"({"name":"A","zodiac":"龙","created_at":"2024-02-10T12:00:05.120456"})") << true;
        QTest::newRow("no created_at") << QByteArray(R"({"name":"A","zodiac":"龙"})") << true;
        QTest::newRow("number for a text") << QByteArray(R"({"name":"A","zodiac":7,"language":"en"})") << false;
        QTest::newRow("unreadable date") << QByteArray(R"({"name":"A","zodiac":"龙","created_at":"yesterday"})") << false;
    }
    // A faulty record logs an error and takes the clock's current time as createdAt, so the clock
    // is fixed here to compare it exactly.
    void storedFormWithFaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, complete);
        ApiFixture f;
        const QDateTime now(QDate(2026, 12, 15), QTime(9, 30));
        f.ctx.clock.set(now);
        const BaziResult r = BaziResult::fromJson(parse(json));
        QCOMPARE(r.name, QStringLiteral("A"));
        // A faulty record keeps only name, gender and language.
        QCOMPARE(r.zodiac, complete ? QStringLiteral("龙") : QString());
        // The error is logged only for faulty rows; the complete rows must leave no such line.
        QCOMPARE(f.logText().contains(QStringLiteral("从JSON创建BaziResult时出错")), !complete);
        if (!complete)
            QCOMPARE(r.createdAt, now);
    }

    // copyWith replaces only the designated fields, so setting lunarDate back to its old value
    // must restore an equal record; toString prints each field indented on its own line.
    void copyReplacesOnlyWhatIsGiven()
    {
        const BaziResult r = sample(QStringLiteral("A"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        const BaziResult c = r.copyWith({.lunarDate = QStringLiteral("L")});
        QCOMPARE(c.lunarDate, QStringLiteral("L"));
        QCOMPARE(c.copyWith({.lunarDate = r.lunarDate}), r);
        QVERIFY(r.toString().contains(QStringLiteral("\n  zodiac: 龙\n")));
    }

    // Twenty-one saves go past the limit of twenty, so the oldest entry ("1") is dropped and the
    // list runs from oldest to newest.
    void storeKeepsTheNewestTwenty()
    {
        ApiFixture f;
        auto &store = BaziResultService::instance();
        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
        // Each save is one day later than the previous one, so save order and creation order
        // agree.
        for (int i = 1; i <= 21; ++i)
            store.saveBaziResult(sample(QString::number(i), base.addDays(i)));
        const QList<BaziResult> all = store.getAllBaziResults();
        QCOMPARE(all.size(), 20);
        QCOMPARE(all.first().name, QStringLiteral("2"));
        QCOMPARE(all.last().name, QStringLiteral("21"));
        // Each save also stores its JSON text under "last_bazi_result", so after the loop that key
        // holds the newest entry.
        QCOMPARE(f.ctx.preferences->getString(QStringLiteral("last_bazi_result")), all.last().toJsonString());

        // Clearing removes both the list and the "last_bazi_result" key.
        store.clearAllBaziResults();
        QVERIFY(store.getAllBaziResults().isEmpty());
        QVERIFY(!f.ctx.preferences->containsKey(QStringLiteral("last_bazi_result")));
    }

    // One damaged text must not hide the rest, and stays as it was.
    void damagedEntryIsSkippedAndKept()
    {
        ApiFixture f;
        const BaziResult good = sample(QStringLiteral("good"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        // The first text is cut off mid-string and the third is valid JSON but an array, not an
        // object, so both must be rejected while the middle entry still loads.
        const QStringList stored{QStringLiteral("{\"name\":\"cut"), good.toJsonString(), QStringLiteral("[1,2]")};
        f.ctx.preferences->setStringList(QStringLiteral("bazi_results"), stored);

        const QList<BaziResult> all = BaziResultService::instance().getAllBaziResults();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first(), good);
        // Reading never rewrites the stored list, so the damaged texts stay exactly where they
        // were.
        QCOMPARE(f.ctx.preferences->getStringList(QStringLiteral("bazi_results")), stored);
        // One log line per rejected text: two here.
        QCOMPARE(f.logText().count(QStringLiteral("获取所有八字排盘结果失败")), 2);

        // Saving later appends after them; the damaged texts leave only by age.
        BaziResultService::instance().saveBaziResult(good.copyWith({.name = QStringLiteral("next")}));
        QCOMPARE(f.ctx.preferences->getStringList(QStringLiteral("bazi_results"))->size(), 4);
        // Four stored texts, of which two are still damaged, leave two readable results.
        QCOMPARE(BaziResultService::instance().getAllBaziResults().size(), 2);
    }
};

// Runs the tests under a non-GUI application object, so no window system is needed.
QTEST_GUILESS_MAIN(BaziResultTest)
#include "test_bazi_result.moc"
