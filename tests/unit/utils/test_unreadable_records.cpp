// A value that is stored but cannot be read is not "nothing": the store says which it
// is, and the histories that are rewritten whole (dreams, charts, conversations, dreams
// still pending) refuse to write over what they could not read.
#include "../api/api_fixture.h"
#include "models/dream/dream_record.h"
#include "services/chart/bazi_result_service.h"
#include "services/chat/chat_service.h"
#include "services/dream/dream_history_service.h"
#include "services/dream/pending_dream_service.h"
#include "utils/app_error.h"
#include "utils/preferences_store.h"

#include <QTest>

namespace {

// Stored names what readStatus and failedReadKeepsTheOldRecords put under a key before reading:
// nothing, a string, a string list or an integer.
enum class Stored { Nothing, Text, List, Int };
// History names the four stores that failedReadKeepsTheOldRecords checks; keyOf and save each
// switch over every value.
enum class History { Dreams, Charts, Conversation, PendingDreams };

const QString kChatId = QStringLiteral("bazi_林_女_甲辰年_正月初一");

// Gives the preference key each history lives under, so the test can plant unreadable data exactly
// where the save will read. The conversation key joins chatKeyPrefix and kChatId, so it must stay
// in step with the id that save passes.
QString keyOf(History h)
{
    switch (h) {
    case History::Dreams: return DreamHistoryService::storageKey;
    case History::Charts: return QStringLiteral("bazi_results");
    case History::Conversation: return ChatService::chatKeyPrefix + kChatId;
    case History::PendingDreams: return PendingDreamService::storageKey;
    }
    // Every enumerator returns above, so this is reached only for a value outside the enum.
    return {};
}

// One save of each history; true when it says it stored.
bool save(History h)
{
    // One fixed time serves both records that carry a timestamp.
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 0));
    switch (h) {
    case History::Dreams:
        // The dream history reports a refusal through the bool that saveDreamRecord returns.
        return DreamHistoryService().saveDreamRecord(DreamRecord{.id = QStringLiteral("1"),
                                                                 .userName = QStringLiteral("林"),
                                                                 .dreamContent = QStringLiteral("梦见飞翔"),
                                                                 .result = {{QStringLiteral("content"), QStringLiteral("吉")}},
                                                                 .gender = QStringLiteral("女"),
                                                                 .birthDate = QStringLiteral("1990-05-01"),
                                                                 .savedAt = at});
    // A chart with only its name set is enough here: the test needs a save attempt, not a full
    // chart.
    case History::Charts: {
        BaziResult chart;
        chart.name = QStringLiteral("林");
        return BaziResultService::instance().saveBaziResult(chart);
    }
    // saveChatHistory returns nothing and refuses by throwing GeneralError. This branch turns that
    // into false, so all four cases answer alike.
    case History::Conversation:
        try {
            ChatService::instance().saveChatHistory(
                kChatId, {ChatMessage(QStringLiteral("我的财运如何？"), MessageType::user, {.id = QStringLiteral("user_1")})});
            return true;
        } catch (const GeneralError &) {
            return false;
        }
    // PendingDreamService::add reports through its bool, as the dream history does.
    case History::PendingDreams:
        return PendingDreamService().add(PendingDream{.taskId = QStringLiteral("t1"),
                                                      .userName = QStringLiteral("林"),
                                                      .dreamContent = QStringLiteral("梦见飞翔"),
                                                      .gender = QStringLiteral("女"),
                                                      .birthDate = QStringLiteral("1990-05-01"),
                                                      .submittedAt = at});
    }
    // As in keyOf, this is reached only for a value outside the enum.
    return false;
}

} // namespace

// These registrations let the enums serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(ReadStatus)
Q_DECLARE_METATYPE(History)

class UnreadableRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One row for each kind of stored value, with the status expected from reading it as a string
    // and as a string list. A key never set reads Absent both ways, while a value of the other
    // type, or an int, reads Failed.
    void readStatus_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<ReadStatus>("asText");
        QTest::addColumn<ReadStatus>("asList");
        QTest::newRow("nothing") << Stored::Nothing << ReadStatus::Absent << ReadStatus::Absent;
        // The text looks like a JSON list, yet as a list it reads Failed: the store goes by the
        // type stored, not by the text.
        QTest::newRow("a text") << Stored::Text << ReadStatus::Found << ReadStatus::Failed;
        QTest::newRow("a list") << Stored::List << ReadStatus::Failed << ReadStatus::Found;
        // An integer is neither type, so both reads fail.
        QTest::newRow("an integer") << Stored::Int << ReadStatus::Failed << ReadStatus::Failed;
    }
    void readStatus()
    {
        QFETCH(Stored, stored);
        QFETCH(ReadStatus, asText);
        QFETCH(ReadStatus, asList);
        // The nothing row relies on key "k" being unset in the fixture's store.
        ApiFixture f;
        PreferencesStore &store = *f.ctx.preferences;
        const QString key = QStringLiteral("k");
        if (stored == Stored::Text)
            store.setString(key, QStringLiteral("[\"a\"]"));
        else if (stored == Stored::List)
            store.setStringList(key, {QStringLiteral("a")});
        else if (stored == Stored::Int)
            store.setInt(key, 7);

        // Both typed readers run on the same stored value, so each row checks the two of them
        // together.
        const Read<QString> text = store.readString(key);
        const Read<QStringList> list = store.readStringList(key);
        QCOMPARE(text.status, asText);
        QCOMPARE(list.status, asList);
        // On any status but Found the value must be the empty default, so a failed read never
        // yields data.
        QCOMPARE(text.value, asText == ReadStatus::Found ? QStringLiteral("[\"a\"]") : QString());
        QCOMPARE(list.value, asList == ReadStatus::Found ? QStringList{QStringLiteral("a")} : QStringList());
        // An empty list is a list.
        store.setStringList(key, {});
        QCOMPARE(store.readStringList(key).status, ReadStatus::Found);
    }

    // Three of the histories get a string where they expect a list. The conversation gets a list,
    // text that is not JSON, or JSON in which one message has a number for its content.
    void failedReadKeepsTheOldRecords_data()
    {
        QTest::addColumn<History>("history");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("text"); // what sits under the key
        // The content is beside the point: for these three histories a string under the key is
        // already the wrong type.
        const QString records = QStringLiteral("[\"{\\\"id\\\":\\\"old\\\"}\"]");
        QTest::newRow("dreams stored as a text") << History::Dreams << Stored::Text << records;
        QTest::newRow("charts stored as a text") << History::Charts << Stored::Text << records;
        QTest::newRow("pending dreams stored as a text") << History::PendingDreams << Stored::Text << records;
        // The conversation is read as text, so a list is its wrong type; the text column stays
        // empty.
        QTest::newRow("conversation stored as a list") << History::Conversation << Stored::List << QString();
        // This text is cut off after its first key, so it does not parse as JSON.
        QTest::newRow("conversation not JSON") << History::Conversation << Stored::Text << QStringLiteral("[{\"id\":");
        // The first message reads but the second has a number for "content". The save must still
        // refuse and leave the whole text in place.
        QTest::newRow("conversation with a message that does not read")
            << History::Conversation << Stored::Text
            << QStringLiteral(R"([{"id":"1","content":"ok","timestamp":"2025-03-07T10:00:00.000"},)"
                              R"({"id":"2","content":5,"timestamp":"2025-03-07T10:00:00.000"}])");
    }
    void failedReadKeepsTheOldRecords()
    {
        QFETCH(History, history);
        QFETCH(Stored, stored);
        QFETCH(QString, text);
        ApiFixture f;
        PreferencesStore &store = *f.ctx.preferences;
        // The bad data goes under the history's real key, so the save below meets it when it
        // reads.
        const QString key = keyOf(history);
        // The list row stores two entries so the check can see that both survive.
        if (stored == Stored::Text)
            store.setString(key, text);
        else
            store.setStringList(key, {QStringLiteral("old 1"), QStringLiteral("old 2")});

        // Every row must refuse the save because its read failed.
        QVERIFY(!save(history));
        // The old value must remain exactly as written, and in its own type.
        if (stored == Stored::Text)
            QCOMPARE(store.readString(key).value, text);
        else
            QCOMPARE(store.readStringList(key).value, (QStringList{QStringLiteral("old 1"), QStringLiteral("old 2")}));
        // The refusal is also logged; the test looks for the failure word in the log.
        QVERIFY(f.logText().contains(u"失败"));

        // Nothing stored: the same save goes through.
        store.remove(key);
        // The same save on an absent key must succeed, so Absent counts as an empty history where
        // Failed does not. The key then exists, which shows something was written.
        QVERIFY(save(history));
        QVERIFY(store.containsKey(key));
    }
};

QTEST_GUILESS_MAIN(UnreadableRecordsTest)
#include "test_unreadable_records.moc"
