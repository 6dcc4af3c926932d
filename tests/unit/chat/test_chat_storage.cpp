// Stored conversations and their charts: keys and texts in the preferences store,
// damaged texts, refused writes, listing, and the wipe when the account changes.
#include "../api/api_fixture.h"
#include "models/chat/chat_history_item.h"
#include "providers/user_provider.h"
#include "services/chat/bazi_chat_service.h"
#include "utils/app_error.h"
#include "utils/preferences_store.h"
#include "utils/timing.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Builds a fixed chart in which only the name and lunar date vary, so two calls with the same name
// give equal charts and the same chat id. The default lunar date holds spaces, which the chat id
// turns into underscores.
BaziResult chart(const QString &name, const QString &lunarDate = QStringLiteral("甲辰年 正月初一 午时"))
{
    BaziResult r;
    r.name = name;
    r.gender = QStringLiteral("女");
    r.lunarDate = lunarDate;
    r.solarDate = QStringLiteral("2024-02-10 12:00");
    r.eightCharacters = QStringLiteral("甲辰 丙寅 甲辰 庚午");
    r.zodiac = QStringLiteral("龙");
    r.wuxing = QStringLiteral("木:3,火:2,土:2,金:1,水:0");
    r.language = QStringLiteral("zh");
    r.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
    return r;
}

// Three messages: an AI message flagged isSparkAi, a user question, and an AI message still in its
// sending state. Each call builds an equal list, so tests compare stored data against a fresh call
// rather than keeping a copy.
QList<ChatMessage> conversation()
{
    return {ChatMessage(QStringLiteral("【八字解析】\n\n让我仔细思考"), MessageType::ai,
                        {.id = QStringLiteral("1741312800000"), .isSparkAi = true}),
            ChatMessage(QStringLiteral("我的财运如何？"), MessageType::user, {.id = QStringLiteral("user_1741312860000")}),
            ChatMessage(QStringLiteral("【AI 正在思考...】"), MessageType::ai,
                        {.id = QStringLiteral("ai_1741312860001"), .isSending = true})};
}

// The store's own connection (the newest) refuses every write from now on.
void makeStoreReadOnly()
{
    // Only connections carrying the store's prefix are kept. They are sorted by the number after
    // the last '-', so "lumora-preferences-10" comes after "lumora-preferences-9", where a plain
    // string sort would put it first; the last name is then the newest connection.
    QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("lumora-preferences-"));
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(u'-', -1).toInt() < b.section(u'-', -1).toInt();
    });
    QSqlQuery q(QSqlDatabase::database(names.last(), false));
    QVERIFY(q.exec(QStringLiteral("PRAGMA query_only=1")));
}

// Wraps data in the {"status": true, "data": ...} envelope that the fake backend returns for
// account and credit calls.
FakeReply ok(const QJsonValue &data)
{
    return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), data}});
}

FakeReply loginReply(const QString &email, const QString &token)
{
    const QJsonObject user{{QStringLiteral("username"), email.section(u'@', 0, 0)},
                           {QStringLiteral("email"), email}};
    return ok(QJsonObject{{QStringLiteral("access_token"), token}, {QStringLiteral("user"), user}});
}

} // namespace

// Each test builds its own ApiFixture, while BaziChatService::instance() is shared. The checks
// read the fixture's preferences store directly, so the service is shown to read and write that
// store.
class ChatStorageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. The temporary directory is a member, so it lasts for the whole
    // test object and is removed with it.
    void initTestCase()
    {
        // The wipe empties the avatar cache: keep this test's out of the real one.
        QVERIFY(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }
    // Runs before every test function and every data row; with a scale of 0.01 the Timing-based
    // delays that login and logout wait on run at a hundredth of their length.
    void init() { Timing::setScale(0.01); }

    // The chat id stands for spaces with "_", and the history item gives them back.
    void chatIdOfAChart()
    {
        // The id is "bazi_", then name, gender and lunar date joined by '_', with the date's
        // spaces also turned into '_'.
        QCOMPARE(BaziChatService::getChatId(chart(QStringLiteral("林"))),
                 QStringLiteral("bazi_林_女_甲辰年_正月初一_午时"));
        // Parsing the id back restores the spaces in the lunar date, so the id round-trips.
        const ChatHistoryItem item =
            ChatHistoryItem::fromChatId(BaziChatService::getChatId(chart(QStringLiteral("林"))), {}, 1);
        QCOMPARE(item.lunarDate, QStringLiteral("甲辰年 正月初一 午时"));
        // Same name, sex and lunar date: one conversation, whatever else differs.
        BaziResult other = chart(QStringLiteral("林"));
        // The solar date moves by thirty minutes but is not part of the id, so the id stays the
        // same.
        other.solarDate = QStringLiteral("2024-02-10 12:30");
        QCOMPARE(BaziChatService::getChatId(other), BaziChatService::getChatId(chart(QStringLiteral("林"))));
    }

    void conversationAndChartStoredUnderTheirKeys()
    {
        ApiFixture f;
        BaziChatService &chats = BaziChatService::instance();
        const BaziResult lin = chart(QStringLiteral("林"));
        const QString id = BaziChatService::getChatId(lin);
        PreferencesStore &store = *f.ctx.preferences;

        // An id with nothing stored reads as an empty list and an empty optional, not as an error.
        QCOMPARE(chats.loadChatHistory(id), QList<ChatMessage>());
        QVERIFY(!chats.getBaziResult(id));

        // One call writes three keys: "chat_<id>" holding the messages' JSON, and both
        // "bazi_result_<id>" and "latest_bazi_result" holding the chart's JSON string.
        chats.saveBaziAndChatHistory(id, lin, conversation());
        QCOMPARE(store.getString("chat_" + id), QString::fromUtf8(ChatMessage::listToJson(conversation())));
        QCOMPARE(store.getString("bazi_result_" + id), lin.toJsonString());
        QCOMPARE(store.getString("latest_bazi_result"), lin.toJsonString());
        QCOMPARE(chats.loadChatHistory(id), conversation());
        QCOMPARE(chats.getBaziResult(id), std::optional<BaziResult>(lin));

        // A later save writes the whole list again; the latest chart follows the last save.
        QList<ChatMessage> longer = conversation();
        longer.append(ChatMessage(QStringLiteral("答"), MessageType::ai, {.id = QStringLiteral("ai_2")}));
        // The stored list is replaced as a whole, so the longer list reads back complete.
        chats.saveChatHistory(id, longer);
        QCOMPARE(chats.loadChatHistory(id), longer);
        const BaziResult wang = chart(QStringLiteral("王"));
        // Saving a second chart under its own id moves "latest_bazi_result" to it, while the first
        // id keeps its own chart.
        chats.saveBaziResult(BaziChatService::getChatId(wang), wang);
        QCOMPARE(store.getString("latest_bazi_result"), wang.toJsonString());
        QCOMPARE(chats.getBaziResult(id), std::optional<BaziResult>(lin));

        // Deleting a conversation deletes its chart; the latest chart stays.
        chats.clearChatHistory(id);
        // Clearing removes both per-id keys but leaves "latest_bazi_result" pointing at the last
        // chart saved.
        QVERIFY(!store.containsKey("chat_" + id));
        QVERIFY(!store.containsKey("bazi_result_" + id));
        QCOMPARE(store.getString("latest_bazi_result"), wang.toJsonString());
        QCOMPARE(chats.loadChatHistory(id), QList<ChatMessage>());
        // Deleting what is not there is no failure.
        chats.clearChatHistory(id);
    }

    void damagedTextsReadAsNothing_data()
    {
        QTest::addColumn<QString>("text");
        // A truncated JSON text.
        QTest::newRow("not JSON") << QStringLiteral("[{\"id\":");
        // Valid JSON, but an object where a list of messages is expected.
        QTest::newRow("an object, not a list") << QStringLiteral("{\"id\":\"1\"}");
        // The first message is valid and the second has a number as its content; the test expects
        // an empty list, so one bad element spoils the whole conversation.
        QTest::newRow("one message damaged")
            << QStringLiteral(R"([{"id":"1","content":"ok","timestamp":"2025-03-07T10:00:00.000"},)"
                              R"({"id":"2","content":5,"timestamp":"2025-03-07T10:00:00.000"}])");
    }
    // A conversation that does not read shows as empty and stays stored as it was: a
    // save would replace it with whatever the page holds, so it is refused until the
    // conversation is deleted.
    void damagedTextsReadAsNothing()
    {
        QFETCH(QString, text);
        ApiFixture f;
        PreferencesStore &store = *f.ctx.preferences;
        // The same damaged text goes under both the conversation key and the chart key of the id
        // "bazi_林_女_甲辰".
        store.setString(QStringLiteral("chat_bazi_林_女_甲辰"), text);
        store.setString(QStringLiteral("bazi_result_bazi_林_女_甲辰"), text);
        BaziChatService &chats = BaziChatService::instance();

        QCOMPARE(chats.loadChatHistory(QStringLiteral("bazi_林_女_甲辰")), QList<ChatMessage>());
        // The failed read leaves the stored text byte for byte, and the log names the full key.
        QCOMPARE(store.getString(QStringLiteral("chat_bazi_林_女_甲辰")), text);
        QVERIFY(f.logText().contains(QStringLiteral("获取聊天历史记录失败: chat_bazi_林_女_甲辰")));
        // Listing still shows the damaged conversation, with no messages.
        const ChatHistories all = chats.getAllChatHistories();
        QCOMPARE(all.size(), 1);
        QVERIFY(all.first().second.isEmpty());

        // Only rows whose text does not start with '{' check that the chart read fails; the object
        // row skips this check.
        if (!text.startsWith(u'{')) {
            QVERIFY(!chats.getBaziResult(QStringLiteral("bazi_林_女_甲辰")));
            QVERIFY(f.logText().contains(QStringLiteral("获取八字排盘结果失败: bazi_result_bazi_林_女_甲辰")));
        }

        // While the damaged text is stored, a save throws GeneralError and leaves the text in
        // place.
        QVERIFY_THROWS_EXCEPTION(GeneralError, chats.saveChatHistory(QStringLiteral("bazi_林_女_甲辰"), conversation()));
        QCOMPARE(store.getString(QStringLiteral("chat_bazi_林_女_甲辰")), text);
        // Clearing the conversation lifts the refusal, so the next save goes through and reads
        // back.
        chats.clearChatHistory(QStringLiteral("bazi_林_女_甲辰"));
        chats.saveChatHistory(QStringLiteral("bazi_林_女_甲辰"), conversation());
        QCOMPARE(chats.loadChatHistory(QStringLiteral("bazi_林_女_甲辰")), conversation());
    }

    // Only "chat_" keys list, in the store's order; "chat_" alone is the empty id.
    void listingEveryConversation()
    {
        ApiFixture f;
        PreferencesStore &store = *f.ctx.preferences;
        BaziChatService &chats = BaziChatService::instance();
        // Two named ids and the empty id are saved. The empty id is stored under the bare key
        // "chat_".
        chats.saveChatHistory(QStringLiteral("bazi_b_男_x"), conversation().mid(0, 1));
        chats.saveChatHistory(QStringLiteral("bazi_a_女_y"), conversation());
        chats.saveChatHistory(QString(), conversation().mid(1, 1));
        // A chart key for a listed id must not add an entry.
        chats.saveBaziResult(QStringLiteral("bazi_a_女_y"), chart(QStringLiteral("a")));
        // This value starts with "chat_" but its key does not, so it must not list.
        store.setString(QStringLiteral("bazi_name"), QStringLiteral("chat_not_a_key"));
        // This key contains "chat_" but does not start with it.
        store.setString(QStringLiteral("xchat_bazi"), QStringLiteral("[]"));

        const ChatHistories all = chats.getAllChatHistories();
        QStringList ids;
        for (const auto &[id, messages] : all)
            ids << id;
        QStringList expected;
        // The expected ids come from the store's own key order. mid(5) drops the five characters
        // of "chat_", so "chat_bazi_a_女_y" gives "bazi_a_女_y".
        for (const QString &key : store.getKeys())
            if (key.startsWith(QStringLiteral("chat_")))
                expected << key.mid(5);
        QCOMPARE(ids, expected);
        // Three entries: the two named ids and the empty id.
        QCOMPARE(ids.size(), 3);
        QVERIFY(ids.contains(QString()));
        // Each listed entry matches what a separate load of that id returns.
        for (const auto &[id, messages] : all)
            QCOMPARE(messages, chats.loadChatHistory(id));
    }

    void refusedWritesRaise()
    {
        ApiFixture f;
        BaziChatService &chats = BaziChatService::instance();
        const BaziResult lin = chart(QStringLiteral("林"));
        const QString id = BaziChatService::getChatId(lin);
        // Data is saved while writes still work, so there is something that must survive the
        // failed writes.
        chats.saveBaziAndChatHistory(id, lin, conversation());
        makeStoreReadOnly();

        // Every write path throws GeneralError, including clearing and the chart removal reached
        // through ChatService.
        QVERIFY_THROWS_EXCEPTION(GeneralError, chats.saveChatHistory(id, {}));
        QVERIFY_THROWS_EXCEPTION(GeneralError, chats.saveBaziResult(id, chart(QStringLiteral("王"))));
        QVERIFY_THROWS_EXCEPTION(GeneralError, chats.saveBaziAndChatHistory(id, lin, {}));
        QVERIFY_THROWS_EXCEPTION(GeneralError, chats.clearChatHistory(id));
        QVERIFY_THROWS_EXCEPTION(GeneralError, ChatService::instance().removeBaziResult(id));
        // Nothing changed, and each failure says which key.
        QCOMPARE(chats.loadChatHistory(id), conversation());
        QCOMPARE(chats.getBaziResult(id), std::optional<BaziResult>(lin));
        const QString log = f.logText();
        // Each refused key appears in the log. One entry names the bare id, with no key prefix.
        for (const QString &entry : {"保存聊天历史记录失败: chat_" + id, "保存八字排盘结果失败: bazi_result_" + id,
                                     "保存八字排盘结果失败: " + id, "清除聊天历史记录失败: chat_" + id,
                                     "移除八字排盘结果失败: bazi_result_" + id})
            QVERIFY2(log.contains(entry), qPrintable(entry));
        // Reading still works from a store that refuses writes.
        QCOMPARE(chats.getAllChatHistories().size(), 1);
    }

    void accountWipeTakesConversations_data()
    {
        QTest::addColumn<bool>("remembered"); // the first account's login
        QTest::newRow("logout without remember-me") << false;
        QTest::newRow("remembered login logged out") << true;
    }
    // Conversations and their charts belong to the account: they stay for its return,
    // and the next account to log in finds none of them.
    void accountWipeTakesConversations()
    {
        QFETCH(bool, remembered);
        ApiFixture f;
        // The fake backend gets an IP, an API token and a default credits reply. Two login replies
        // are queued in order: the first login gets lin's account and the second gets wang's.
        f.backend.serveIp(QStringLiteral("203.0.113.5"));
        f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), ok(QJsonObject{{QStringLiteral("integral"), 10}}));
        f.backend.script("POST", QStringLiteral("/api/auth/login"), loginReply(QStringLiteral("lin@example.com"), "tok-1"));
        f.backend.script("POST", QStringLiteral("/api/auth/login"), loginReply(QStringLiteral("wang@example.com"), "tok-2"));

        // The provider has no parent, and initializeAuth runs before any login.
        UserProvider user(nullptr);
        runTask(user.initializeAuth());
        runTask(user.login(QStringLiteral("lin@example.com"), QStringLiteral("abc123"), remembered));
        BaziChatService &chats = BaziChatService::instance();
        // "林 二" holds a space, which becomes '_' in its id, so the two charts make two
        // conversations. With the empty-id conversation added below there are three.
        for (const QString &name : {QStringLiteral("林"), QStringLiteral("林 二")}) {
            const BaziResult r = chart(name);
            chats.saveBaziAndChatHistory(BaziChatService::getChatId(r), r, conversation());
        }
        chats.saveChatHistory(QString(), conversation());
        QCOMPARE(chats.getAllChatHistories().size(), 3);

        // Logging out alone keeps everything, whether or not the first login was remembered.
        runTask(user.logout());
        QCOMPARE(chats.getAllChatHistories().size(), 3); // kept for the account's return
        // A login by a different account removes every "chat_" and "bazi_result_" key and
        // "latest_bazi_result".
        runTask(user.login(QStringLiteral("wang@example.com"), QStringLiteral("abc123"), false));
        QVERIFY(user.isLoggedIn());

        QVERIFY(chats.getAllChatHistories().isEmpty());
        // Other keys may remain; only these three kinds of key must be gone.
        const QStringList left = f.ctx.preferences->getKeys();
        for (const QString &key : left)
            QVERIFY2(!key.startsWith(QStringLiteral("chat_")) && !key.startsWith(QStringLiteral("bazi_result_"))
                         && key != QStringLiteral("latest_bazi_result"),
                     qPrintable(key));
    }

private:
    // Temporary cache directory that XDG_CACHE_HOME points at for the whole run.
    QTemporaryDir m_cache;
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(ChatStorageTest)
#include "test_chat_storage.moc"
