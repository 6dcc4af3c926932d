/*
 * Checks parsing and writing of the check-in status and settings records without any network:
 * fromJson on sample input, round trips through toJson, and FormatError for every mistyped field.
 * Status is read from an already decoded QJsonObject, whereas settings are read from raw bytes.
 * That lets the settings tests require that rule order follows the text rather than QJsonObject's
 * sorted keys.
 */
#include "models/check_in_settings.h"
#include "models/check_in_status.h"
#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Rules = QList<QPair<qint64, qint64>>;

namespace {
QJsonObject object(const QByteArray &json)
{
    // Invalid or non-object input gives an empty QJsonObject.
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class CheckInRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusReadsFieldsAndDefaults()
    {
        const CheckInStatus full = CheckInStatus::fromJson(
            object(R"({"today_checked":true,"continuous_days":3,"max_continuous_days":9007199254740993,)"
                   R"("month_records":["2026-12-01","2026-12-02"],"total_points":40})"));
        QVERIFY(full.todayChecked);
        QCOMPARE(full.continuousDays, 3);
        // 9007199254740993 is 2^53 + 1; read through a double it would round to 2^53 and fail this
        // comparison.
        QCOMPARE(full.maxContinuousDays, Q_INT64_C(9007199254740993)); // 64 bits, not a double's 53
        QCOMPARE(full.monthRecords,
                 (QStringList{QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02")}));
        QCOMPARE(full.totalPoints, 40);
        // Writing the record and reading it back must give an equal value.
        QCOMPARE(CheckInStatus::fromJson(full.toJson()), full);

        // Nulls are treated like absent fields and unknown keys are ignored, which yields a
        // default status.
        const CheckInStatus empty = CheckInStatus::fromJson(
            object(R"({"today_checked":null,"continuous_days":null,"month_records":null,"unknown":"x"})"));
        QCOMPARE(empty, CheckInStatus{});
        // toJson writes all five keys even for default values; keys() lists them sorted, as
        // QJsonObject keeps them.
        QCOMPARE(empty.toJson().keys(), (QStringList{"continuous_days", "max_continuous_days",
                                                     "month_records", "today_checked", "total_points"}));
    }

    void statusRejectsWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Types are strict: text or numbers are not converted to flags, text is not converted to
        // numbers, and numbers must be integral and fit in 64 bits.
        QTest::newRow("flag as text") << QByteArray(R"({"today_checked":"true"})");
        QTest::newRow("flag as number") << QByteArray(R"({"today_checked":1})");
        QTest::newRow("days as text") << QByteArray(R"({"continuous_days":"3"})");
        QTest::newRow("fractional days") << QByteArray(R"({"max_continuous_days":2.5})");
        QTest::newRow("points beyond 64 bits") << QByteArray(R"({"total_points":1e30})");
        QTest::newRow("records as text") << QByteArray(R"({"month_records":"2026-12-01"})");
        QTest::newRow("record as number") << QByteArray(R"({"month_records":["2026-12-01",7]})");
    }
    void statusRejectsWrongTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, CheckInStatus::fromJson(object(json)));
    }

    void recordDayIsTheThirdPart_data()
    {
        // The day is the third dash-separated part read as an int, whatever the year and month.
        // For example, "2026-12-7" splits into 2026, 12 and 7 and gives 7, while
        // "2026-12-07T10:00" has the third part "07T10:00", which is not a number, so it gives 0.
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("day");
        QTest::newRow("this month") << "2026-12-07" << 7;
        QTest::newRow("other month, same day") << "2025-01-07" << 7;
        QTest::newRow("no leading zero") << "2026-12-7" << 7;
        QTest::newRow("two parts") << "2026-12" << 0;
        QTest::newRow("four parts") << "2026-12-07-01" << 0;
        QTest::newRow("time attached") << "2026-12-07T10:00" << 0;
        QTest::newRow("not a number") << "2026-12-xx" << 0;
        QTest::newRow("day only") << "7" << 0;
        QTest::newRow("empty") << "" << 0;
        // 99999999999 exceeds the int range, so the conversion fails and the day is 0.
        QTest::newRow("beyond int") << "2026-12-99999999999" << 0;
    }
    void recordDayIsTheThirdPart()
    {
        QFETCH(QString, record);
        QFETCH(int, day);
        QCOMPARE(CheckInStatus::recordDay(record), day);
    }

    void settingsKeepTheServersRuleOrder_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Rules>("rules");
        QTest::newRow("7 before 3") << QByteArray(R"({"daily_points":10,"continuous_rule":{"7":15,"3":5}})")
                                    << Rules{{7, 15}, {3, 5}};
        // Sorted as text, "15" would come before "3".
        QTest::newRow("ascending") << QByteArray(R"({"continuous_rule":{"3":5,"7":15,"15":30,"30":60}})")
                                   << Rules{{3, 5}, {7, 15}, {15, 30}, {30, 60}};
        // Braces and quotes inside earlier members must not confuse the scan.
        QTest::newRow("tricky neighbours")
            << QByteArray("{ \"note\" : \"a } \\\" {\", \"list\":[{\"x\":\"]\"}], "
                          "\"continuous_rule\" : { \"5\" : 1 , \"2\":-2 } }")
            << Rules{{5, 1}, {2, -2}};
        QTest::newRow("escaped key") << QByteArray(R"({"continuous_rule":{"\u0039":9,"1":1}})")
                                     << Rules{{9, 9}, {1, 1}};
        // An absent, null or empty rule object gives no rules, and none of these is an error.
        QTest::newRow("absent") << QByteArray(R"({"daily_points":10})") << Rules{};
        QTest::newRow("null") << QByteArray(R"({"continuous_rule":null})") << Rules{};
        QTest::newRow("empty") << QByteArray(R"({"continuous_rule":{}})") << Rules{};
    }
    void settingsKeepTheServersRuleOrder()
    {
        QFETCH(QByteArray, json);
        QFETCH(Rules, rules);
        const CheckInSettings settings = CheckInSettings::fromJson(json);
        // The rule list is compared as an ordered list of pairs, so any reordering fails.
        QCOMPARE(settings.continuousRule, rules);
        // The text form writes the rules back in the same order.
        QCOMPARE(CheckInSettings::fromJson(settings.toJson()), settings);
    }

    void settingsTextForm()
    {
        const CheckInSettings settings{.dailyPoints = 10, .continuousRule = {{7, 15}, {3, 5}}};
        // The output is compact, with daily_points before continuous_rule and the rules in their
        // stored order.
        QCOMPARE(settings.toJson(), QByteArray(R"({"daily_points":10,"continuous_rule":{"7":15,"3":5}})"));
    }

    void settingsRejectWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Besides malformed JSON, keys must be plain integer text with no words, fractions or
        // blanks, and values must be integers rather than text, fractions or null.
        QTest::newRow("not an object") << QByteArray("[1]");
        QTest::newRow("not JSON") << QByteArray("{\"daily_points\":");
        QTest::newRow("points as text") << QByteArray(R"({"daily_points":"5"})");
        QTest::newRow("rules as list") << QByteArray(R"({"continuous_rule":[[7,15]]})");
        QTest::newRow("key not a number") << QByteArray(R"({"continuous_rule":{"week":15}})");
        QTest::newRow("fractional key") << QByteArray(R"({"continuous_rule":{"1.5":15}})");
        QTest::newRow("blank in key") << QByteArray(R"({"continuous_rule":{" 7":15}})");
        QTest::newRow("value as text") << QByteArray(R"({"continuous_rule":{"7":"15"}})");
        QTest::newRow("fractional value") << QByteArray(R"({"continuous_rule":{"7":1.5}})");
        QTest::newRow("null value") << QByteArray(R"({"continuous_rule":{"7":null}})");
    }
    void settingsRejectWrongTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, CheckInSettings::fromJson(json));
    }
};

QTEST_GUILESS_MAIN(CheckInRecordsTest)
#include "test_check_in_records.moc"
