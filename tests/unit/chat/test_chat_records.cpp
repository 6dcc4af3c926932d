// The chat records: a message's stored form and its tolerant reading, what copyWith
// keeps, and the history summary built from a chat id.
#include "models/chat/chat_history_item.h"
#include "models/chat/chat_message.h"
#include "support/test_context.h"
#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Registers the types with Qt's meta-type system, so QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(ChatMessageKind)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Text that is not a JSON object parses to an empty object rather than failing, so damaged-message
// rows reach fromJson itself.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// A message with every field away from its default.
ChatMessage fullMessage()
{
    // Every field differs from its default. The content holds quotes, braces, line breaks and
    // markdown, so the stored form shows its escaping, and the timestamp carries 250 ms so their
    // precision is checked.
    return ChatMessage(QStringLiteral("推荐 {\"products\":[]}\n\n**粗体**"), MessageType::ai,
                       {.id = QStringLiteral("product_recommendation_1741312800000"),
                        .timestamp = QDateTime(QDate(2025, 3, 7), QTime(10, 0, 1, 250)),
                        .isSending = true,
                        .isError = true,
                        .isSparkAi = true,
                        .isProductRecommendation = true,
                        .requestId = QStringLiteral("ai_42"),
                        .language = QStringLiteral("zh-TW"),
                        .kind = ChatMessageKind::serverError});
}

} // namespace

class ChatRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Under TestContext the clock is fixed, so the default id and timestamp can be predicted: the
    // id is the clock's milliseconds since the epoch as text.
    void defaultsComeFromTheClock()
    {
        // The context must live for the whole test, since messages made without a timestamp read
        // the clock through it.
        TestContext ctx;
        const QDateTime now(QDate(2025, 3, 7), QTime(10, 0, 0, 5));
        ctx.clock.set(now);
        const ChatMessage m(QStringLiteral("hi"), MessageType::user);
        QCOMPARE(m.id, QString::number(now.toMSecsSinceEpoch()));
        QCOMPARE(m.key(), m.id);
        QCOMPARE(m.timestamp, now);
        QVERIFY(!m.isSending && !m.isError && !m.isSparkAi && !m.isProductRecommendation);
        QVERIFY(!m.requestId && !m.language);
        // A placeholder made without arguments stores and reads back like any other.
        const ChatMessage placeholder;
        QCOMPARE(placeholder.timestamp, now);
        // The default-constructed message survives a list round trip and compares equal
        // afterwards.
        QCOMPARE(ChatMessage::listFromJson(ChatMessage::listToJson({placeholder})), QList<ChatMessage>{placeholder});
    }

    // The stored text has the keys in their fixed order and reads back to the same
    // fields; the absent texts are written as null; the kind comes last.
    void storedFormRoundTrip()
    {
        TestContext ctx;
        const ChatMessage m = fullMessage();
        // Keys appear in a fixed order with kind last. The timestamp is ISO text with milliseconds
        // and no zone, and quotes and line breaks in the content are escaped.
        QCOMPARE(QString::fromUtf8(m.toJsonText()),
                 QStringLiteral("{\"id\":\"product_recommendation_1741312800000\","
                                "\"content\":\"推荐 {\\\"products\\\":[]}\\n\\n**粗体**\",\"type\":\"ai\","
                                "\"timestamp\":\"2025-03-07T10:00:01.250\",\"is_sending\":true,\"is_error\":true,"
                                "\"is_spark_ai\":true,\"is_product_recommendation\":true,\"request_id\":\"ai_42\","
                                "\"language\":\"zh-TW\",\"kind\":\"server_error\"}"));
        QCOMPARE(ChatMessage::fromJson(m.toJson()), m);

        // Only the id is set; every other option keeps its default, so request_id and language are
        // absent.
        const ChatMessage plain(QStringLiteral("问"), MessageType::system, {.id = QStringLiteral("x")});
        const QJsonObject json = parse(plain.toJsonText());
        // Absent optional texts are written as JSON null, not left out.
        QVERIFY(json.value("request_id").isNull() && json.value("language").isNull());
        QCOMPARE(ChatMessage::fromJson(json), plain);

        const QList<ChatMessage> list{plain, m};
        QCOMPARE(ChatMessage::listFromJson(ChatMessage::listToJson(list)), list);
        // An empty array reads as an empty list, not as an error.
        QCOMPARE(ChatMessage::listFromJson("[]"), QList<ChatMessage>());
    }

    // A sent analysis's request is stored while it is pending, "" (no reply yet) as
    // much as an id; otherwise the key is left out, and texts without it read as none.
    void pendingRequestIsStoredOnlyWhileSet_data()
    {
        // Three states need telling apart: no pending request, submitted with no reply yet (empty
        // text), and a known request id.
        QTest::addColumn<std::optional<QString>>("pending");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("submitted, no reply yet") << std::optional<QString>(QString());
        QTest::newRow("request id") << std::optional<QString>(QStringLiteral("ai_7"));
    }
    void pendingRequestIsStoredOnlyWhileSet()
    {
        QFETCH(std::optional<QString>, pending);
        TestContext ctx;
        const ChatMessage m = fullMessage().withPendingRequest(pending);
        const QJsonObject json = parse(m.toJsonText());
        // The key is written whenever the optional holds a value, even an empty one, and left out
        // only when there is none.
        QCOMPARE(json.contains("pending_request_id"), pending.has_value());
        const ChatMessage back = ChatMessage::fromJson(json);
        QCOMPARE(back.pendingRequestId, pending);
        // The whole message, pending request included, compares equal after reading back.
        QCOMPARE(back, m);
        // Kept by every copy until it is replaced.
        QCOMPARE(m.copyWith({.content = QStringLiteral("x"), .isSending = false}).pendingRequestId, pending);
    }

    // A message typed half-way stays pending in its stored form: reopened later it
    // is still unfinished, never a finished bubble with half a text.
    void halfTypedMessageStaysPending()
    {
        TestContext ctx;
        // The content is half-written and the message is still marked as sending; both must
        // survive storage.
        const ChatMessage typing = ChatMessage(QString(), MessageType::ai)
                                       .copyWith({.content = QStringLiteral("【八字解析】\n\n让我仔细"),
                                                  .isSending = true,
                                                  .isSparkAi = true});
        const ChatMessage back = ChatMessage::listFromJson(ChatMessage::listToJson({typing})).first();
        QVERIFY(back.isSending);
        QCOMPARE(back.content, typing.content);
    }

    void tolerantReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<bool>("hasRequestId");
        // Shared required fields; each row adds the type and flags it exercises. The timestamp has
        // no zone and reads as local 10:00.
        const QByteArray base = R"("id":"1","content":"c","timestamp":"2025-03-07T10:00:00.000")";
        // An unrecognised type name reads as user. The flags are still read: is_error stays true.
        QTest::newRow("unknown type reads as user") << "{" + base + R"(,"type":"assistant","is_error":true})"
                                                    << int(MessageType::user) << true << false;
        // A numeric type is also treated as unknown, not read as an enum index.
        QTest::newRow("type of another kind") << "{" + base + R"(,"type":2})" << int(MessageType::user) << false << false;
        QTest::newRow("type absent") << "{" + base + "}" << int(MessageType::user) << false << false;
        QTest::newRow("flags absent") << "{" + base + R"(,"type":"ai"})" << int(MessageType::ai) << false << false;
        // Null flags read as false and null texts as absent, rather than failing as damaged.
        QTest::newRow("flags and texts null")
            << "{" + base + R"(,"type":"system","is_sending":null,"is_error":null,"request_id":null,"language":null})"
            << int(MessageType::system) << false << false;
        QTest::newRow("request id given") << "{" + base + R"(,"type":"ai","request_id":"r"})" << int(MessageType::ai)
                                          << false << true;
    }
    void tolerantReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, type);
        QFETCH(bool, isError);
        QFETCH(bool, hasRequestId);
        TestContext ctx;
        const ChatMessage m = ChatMessage::fromJson(parse(json));
        QCOMPARE(int(m.type), type);
        QCOMPARE(m.isError, isError);
        // No row sets is_sending, so it must read as false throughout.
        QVERIFY(!m.isSending);
        QCOMPARE(m.requestId.has_value(), hasRequestId);
        QCOMPARE(m.timestamp, QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
    }

    // Messages stored before kinds were recorded get theirs once, on reading: from the
    // id, the type, the flags and the texts the app wrote in its three languages.
    void kindOfOlderMessages_data()
    {
        // Each row is a message as stored without a "kind" key, except the last two, which add
        // one.
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<ChatMessageKind>("kind");
        // Builds a stored message with both flags always present, defaulting to false, and no
        // "kind" key.
        const auto old = [](const QString &id, const QString &content, const QString &type, bool error = false,
                            bool sending = false) {
            return QJsonObject{{"id", id}, {"content", content}, {"type", type}, {"timestamp", "2025-03-07T10:00:00.000"},
                               {"is_sending", sending}, {"is_error", error}};
        };
        const QString outside = QStringLiteral("正在加载... (Exception: Insufficient account credits or service not "
                                               "authorized, please contact administrator to recharge or activate the service)");
        using K = ChatMessageKind;
        // A user question mentioning credits stays normal: the notice is recognised by its exact
        // text together with the other fields, not by a word.
        QTest::newRow("question") << old("user_1", "积分不足怎么办？", "user") << K::normal;
        QTest::newRow("answer naming credits") << old("ai_1", "积分不足时宜守。", "ai") << K::normal;
        QTest::newRow("zh notice") << old("error_1", "【您的积分不足，请每日签到获取免费积分】", "ai", true) << K::creditNotice;
        QTest::newRow("zh_Hant notice") << old("ai_2", "【您的積分不足，請每日簽到獲取免費積分】", "ai", true) << K::creditNotice;
        QTest::newRow("en notice") << old("ai_3", "Insufficient credits, please sign in daily to get free credits", "ai", true)
                                   << K::creditNotice;
        // A system message with the error flag false is still a credit notice when it carries the
        // notice text, even with links appended.
        QTest::newRow("local notice with links")
            << old("ai_4", "【Your credits are insufficient, please sign in daily to get free credits】\n\n[Sign In](go_sign_in)",
                   "system")
            << K::creditNotice;
        // An error whose text comes from an outside service, with a loading prefix and an
        // exception message, is classed as otherError.
        QTest::newRow("outside service's refusal") << old("1", outside, "ai", true) << K::otherError;
        QTest::newRow("zh_Hant request failed") << old("ai_5", "【請求失敗，請稍後再試】", "ai", true) << K::serverError;
        QTest::newRow("en network error") << old("ai_6", "Network error, please try again later", "ai", true)
                                          << K::networkError;
        QTest::newRow("timed out") << old("ai_7", "Request timed out, please try again later", "ai", true)
                                   << K::timeoutError;
        // An id prefixed bazi_analysis_result, while sending, marks the waiting bubble whatever
        // its content.
        QTest::newRow("waiting bubble by id") << old("bazi_analysis_result_1", "x", "ai", false, true) << K::analysisWaiting;
        // Without that id, the two waiting markers in the content are enough.
        QTest::newRow("waiting by its two markers")
            << old("1", "【AI 仍在深入分析...】\n\n【需要一点时间，请耐心等待...】", "ai", false, true) << K::analysisWaiting;
        // A traditional pending text with a retry_ id reads as questionPending.
        QTest::newRow("question pending") << old("retry_1", "【正在處理您的請求... (30秒)】", "ai", false, true)
                                          << K::questionPending;
        QTest::newRow("analysis pending") << old("1", "Analyzing your BaZi information...", "ai", false, true)
                                          << K::analysisPending;
        // No flags set: the status text alone decides.
        QTest::newRow("loading status") << old("1", "AI分析已完成，正在加载结果", "ai") << K::loadingStatus;
        QJsonObject unknown = old("ai_8", "【您的积分不足，请每日签到获取免费积分】", "ai", true);
        // A kind name this code does not know is ignored, and the kind is derived from the content
        // as if no kind were stored.
        unknown.insert("kind", "from_a_newer_version");
        QTest::newRow("unknown kind name") << unknown << K::creditNotice;
        QJsonObject recorded = old("ai_9", "【您的积分不足，请每日签到获取免费积分】", "ai", true);
        recorded.insert("kind", "server_error");
        // A known recorded kind is used as it stands, even against content that would derive
        // another.
        QTest::newRow("a recorded kind wins") << recorded << K::serverError;
    }
    void kindOfOlderMessages()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(ChatMessageKind, kind);
        TestContext ctx;
        const ChatMessage m = ChatMessage::fromJson(stored);
        QCOMPARE(m.kind, kind);
        // Written again, the kind is kept as it is.
        QCOMPARE(ChatMessage::fromJson(m.toJson()).kind, kind);
    }

    // Written elsewhere with microseconds or a zone: read as the same local time.
    void timestampForms()
    {
        TestContext ctx;
        // Only the three required fields are given, so timestamp parsing is tested on its own.
        const auto read = [](const QString &stamp) {
            return ChatMessage::fromJson({{"id", "1"}, {"content", ""}, {"timestamp", stamp}}).timestamp;
        };
        QCOMPARE(read("2025-03-07T10:00:01.250"), QDateTime(QDate(2025, 3, 7), QTime(10, 0, 1, 250)));
        // Digits past the milliseconds are truncated: .250123 reads as 250 ms.
        QCOMPARE(read("2025-03-07T10:00:01.250123").time().msec(), 250);
        const QDateTime utc(QDate(2025, 3, 7), QTime(2, 0), Qt::UTC);
        // A "Z" stamp is converted to local time, so the comparison holds in any time zone.
        QCOMPARE(read("2025-03-07T02:00:00.000Z"), utc.toLocalTime());
    }

    // Wrong types and missing or unreadable required fields are errors. By contrast, a null
    // optional text or flag reads as empty or false (tolerantReading); here timestamp null is an
    // error.
    void damagedMessagesDoNotRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("id a number") << QByteArray(R"({"id":1,"content":"c","timestamp":"2025-03-07T10:00:00.000"})");
        QTest::newRow("content absent") << QByteArray(R"({"id":"1","timestamp":"2025-03-07T10:00:00.000"})");
        QTest::newRow("timestamp null") << QByteArray(R"({"id":"1","content":"c","timestamp":null})");
        QTest::newRow("timestamp not a time") << QByteArray(R"({"id":"1","content":"c","timestamp":"yesterday"})");
        QTest::newRow("flag a text")
            << QByteArray(R"({"id":"1","content":"c","timestamp":"2025-03-07T10:00:00.000","is_error":"true"})");
        QTest::newRow("language a number")
            << QByteArray(R"({"id":"1","content":"c","timestamp":"2025-03-07T10:00:00.000","language":7})");
    }
    void damagedMessagesDoNotRead()
    {
        QFETCH(QByteArray, json);
        TestContext ctx;
        QVERIFY_THROWS_EXCEPTION(FormatError, ChatMessage::fromJson(parse(json)));
        // One damaged message fails its whole conversation's text.
        const QByteArray good = R"({"id":"0","content":"ok","timestamp":"2025-03-07T10:00:00.000"})";
        // The good first element does not save the list: reading is all or nothing.
        QVERIFY_THROWS_EXCEPTION(FormatError, ChatMessage::listFromJson("[" + good + "," + json + "]"));
    }

    void damagedListsDoNotRead()
    {
        // Each text fails the list read: an object instead of an array, an array element that is
        // not an object, truncated JSON, and empty text.
        for (const QByteArray &text : {QByteArray("{}"), QByteArray("[1]"), QByteArray("[{"), QByteArray("")})
            QVERIFY_THROWS_EXCEPTION(FormatError, ChatMessage::listFromJson(text));
    }

    // copyWith changes only what it is given; identity, time, the recommendation mark
    // and the language always stay, and a flag stays until cleared explicitly.
    void copyWithKeeps()
    {
        TestContext ctx;
        const ChatMessage m = fullMessage();
        // The clock moves on after the original is made, so a copy that took a fresh time or id
        // from the clock would differ.
        ctx.clock.advanceMs(5000);

        // An empty change set returns an equal message.
        const ChatMessage same = m.copyWith({});
        QCOMPARE(same, m);

        const ChatMessage changed = m.copyWith({.content = QStringLiteral("new"),
                                                .type = MessageType::system,
                                                .isSending = false,
                                                .requestId = QStringLiteral("ai_43")});
        QCOMPARE(changed.content, QStringLiteral("new"));
        QCOMPARE(changed.type, MessageType::system);
        QVERIFY(!changed.isSending);
        QCOMPARE(changed.requestId, QStringLiteral("ai_43"));
        // Flags not named in the change set keep the original's true values.
        QVERIFY(changed.isError && changed.isSparkAi);
        QCOMPARE(changed.id, m.id);
        QCOMPARE(changed.timestamp, m.timestamp);
        QVERIFY(changed.isProductRecommendation);
        QCOMPARE(changed.language, m.language);

        // A flag changes only when false is given explicitly.
        const ChatMessage cleared = changed.copyWith({.isError = false, .isSparkAi = false});
        QVERIFY(!cleared.isError && !cleared.isSparkAi);
        QCOMPARE(cleared.content, QStringLiteral("new"));
    }

    void rowForListModel()
    {
        TestContext ctx;
        // The row for the list model names the id "key" and gives the type as its text name.
        const QVariantMap row = fullMessage().toRow();
        QCOMPARE(row.value("key").toString(), QStringLiteral("product_recommendation_1741312800000"));
        QCOMPARE(row.value("type").toString(), QStringLiteral("ai"));
        QCOMPARE(row.value("requestId").toString(), QStringLiteral("ai_42"));
        // An absent language becomes an empty string in the row.
        QCOMPARE(ChatMessage(QString(), MessageType::user).toRow().value("language").toString(), QString());
    }

    // After the "bazi" prefix, the id is split on underscores: the first part is the name, the
    // second the gender, and the rest joined with spaces is the lunar date. "bazi_Li_Na_女_农历"
    // therefore gives name "Li", gender "Na", date "女 农历".
    void historyItemFromChatId_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QStringList>("expected"); // name, gender, lunar date
        QTest::newRow("lunar date with spaces given back")
            << "bazi_林_女_农历甲辰年_正月初一_午时" << QStringList{"林", "女", "农历甲辰年 正月初一 午时"};
        QTest::newRow("four parts") << "bazi_Lin_male_1990" << QStringList{"Lin", "male", "1990"};
        QTest::newRow("name with an underscore splits there")
            << "bazi_Li_Na_女_农历" << QStringList{"Li", "Na", "女 农历"};
        // Empty parts are kept as empty strings rather than rejected.
        QTest::newRow("empty parts kept") << "bazi___" << QStringList{"", "", ""};
    }
    void historyItemFromChatId()
    {
        QFETCH(QString, chatId);
        QFETCH(QStringList, expected);
        const QDateTime last(QDate(2025, 3, 7), QTime(9, 0));
        // The last message time and the count are stored exactly as given.
        const ChatHistoryItem item = ChatHistoryItem::fromChatId(chatId, last, 7);
        QCOMPARE(item.chatId, chatId);
        QCOMPARE((QStringList{item.name, item.gender, item.lunarDate}), expected);
        QCOMPARE(item.lastMessageTime, last);
        QCOMPARE(item.messageCount, 7);
    }

    // Ids with fewer than four underscore-separated parts throw GeneralError; an empty id splits
    // into a single part.
    void historyItemRejectsShortIds()
    {
        for (const QString &id : {QStringLiteral("bazi_林_女"), QStringLiteral("bazi"), QString()}) {
            try {
                ChatHistoryItem::fromChatId(id, {}, 0);
                // Reached only if no exception was thrown; the id names the failing row.
                QFAIL(qPrintable(id));
            } catch (const GeneralError &e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid chat ID format"));
                // toString puts "Exception: " in front of the message.
                QCOMPARE(e.toString(), QStringLiteral("Exception: Invalid chat ID format"));
            }
        }
    }
};

// Needs no GUI application; the .moc include serves the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(ChatRecordsTest)
#include "test_chat_records.moc"
