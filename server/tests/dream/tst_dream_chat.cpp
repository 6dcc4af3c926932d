/*
 * Drives the dream interpretation API and the chat-completion endpoint, and calls ThinkingWriter's
 * language detection directly. Each test takes a new user with a set credit balance from
 * freshUser, and cleanup posts the test reset route after every test. analyse() posts a fixed
 * dream question and chart in Chinese, letting extra keys override or add fields, and status()
 * polls a task by id. Processing is driven with advanceClock and the server's dreamMs, and
 * failures are forced through the fail_next_dreams control before the dream is asked. This lets
 * charges, refunds, progress and error language be checked without waiting. chat() posts raw JSON
 * with an optional bearer key.
 */
#include "chat/thinking_writer.h"
#include "support/server_fixture.h"

#include <QJsonArray>
#include <QtTest>

// Dream interpretations and the chat-completion endpoint.
class DreamChatTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    int m_users = 0;

    QString freshUser(qint64 credits)
    {
        // The starting credits are set here; in these tests 10 covers exactly one charge, since a
        // dream or a chart takes the balance from 10 to 0.
        return s->newUserSession(QStringLiteral("dream%1@example.com").arg(++m_users), credits);
    }
    HttpResult analyse(const QString &session, const QJsonObject &extra = {})
    {
        QJsonObject body{{QStringLiteral("question"), QStringLiteral("我梦见在河里游泳，岸边有一条蛇")},
                         {QStringLiteral("name"), QStringLiteral("小林")},
                         {QStringLiteral("language"), QStringLiteral("zh")},
                         {QStringLiteral("gender"), QStringLiteral("女")},
                         {QStringLiteral("eight_characters"), QStringLiteral("庚午 己卯 辛未 壬辰")},
                         {QStringLiteral("wuxing"), QStringLiteral("木:1,火:1,土:3,金:2,水:1")}};
        // insert replaces an existing key, so extra can change the language or add bazi_id without
        // rebuilding the body.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return s->http().post(QStringLiteral("/api/dream/analyze"), body, TestServer::session(session));
    }
    QJsonObject status(const QString &session, const QString &id)
    {
        return s->http().get(QStringLiteral("/api/dream/status/") + id, TestServer::session(session)).data();
    }
    HttpResult chat(const QByteArray &body, const QByteArray &key)
    {
        Headers headers{{"Content-Type", "application/json"}};
        // Only a null key leaves out the Authorization header; an empty but non-null key would
        // still send "Bearer ".
        if (!key.isNull())
            headers.append({"Authorization", "Bearer " + key});
        return s->http().postRaw(QStringLiteral("/v1/chat/completions"), body, headers);
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }
    void cleanup() { s->control(QStringLiteral("/__test/reset"), {}); }

    void dreamProgressRisesThenTheInterpretationArrives()
    {
        const QString session = freshUser(10);
        const HttpResult r = analyse(session);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        const QString id = r.data().value(QStringLiteral("task_id")).toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(r.data().value(QStringLiteral("request_id")).toString(), id);
        // The dream is charged its full 10 credits when it is asked, before any processing.
        QCOMPARE(s->credits(session), 0);

        // Three quarter-steps of dreamMs must each show processing, with progress strictly above
        // the last value and below 100, and the fourth quarter completes it; with dreamMs 4000 the
        // polls happen at 1000, 2000, 3000 and then 4000.
        const qint64 total = s->server().processingTimes().dreamMs;
        int last = 0;
        for (int step = 1; step <= 3; ++step) {
            s->advanceClock(total / 4);
            const QJsonObject st = status(session, id);
            QCOMPARE(st.value(QStringLiteral("status")).toString(), QStringLiteral("processing"));
            const int progress = st.value(QStringLiteral("progress")).toInt();
            QVERIFY2(progress > last && progress < 100, qPrintable(QString::number(progress)));
            last = progress;
        }
        s->advanceClock(total / 4);
        const QJsonObject done = status(session, id);
        QCOMPARE(done.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        const QString content = done.value(QStringLiteral("content")).toString();
        // The result is Markdown starting with a heading; it must name the dreamer and bold two
        // words taken from the dream question.
        QVERIFY(content.startsWith(QStringLiteral("# ")));
        QVERIFY(content.contains(QStringLiteral("小林")));
        QVERIFY(content.contains(QStringLiteral("**水**")));
        QVERIFY(content.contains(QStringLiteral("**蛇**")));
    }

    QJsonObject freshChart(const QString &session)
    {
        return s->http()
            .post(QStringLiteral("/api/bazi/analysis"),
                  {{QStringLiteral("name"), QStringLiteral("小林")},
                   {QStringLiteral("birth_date"), QStringLiteral("1992-06-01")},
                   {QStringLiteral("birth_time"), QStringLiteral("06:00")},
                   {QStringLiteral("sex"), 0},
                   {QStringLiteral("language"), QStringLiteral("zh")},
                   {QStringLiteral("world"), 2},
                   {QStringLiteral("city"), QStringLiteral("上海市")},
                   {QStringLiteral("phone"), QStringLiteral("13800138000")}},
                  TestServer::session(session))
            .data();
    }

    void dreamForAFreshChartIsIncludedInItsPrice()
    {
        const QString session = freshUser(10);
        const QJsonObject chart = freshChart(session);
        // Buying the chart used the user's 10 credits.
        QCOMPARE(s->credits(session), 0);
        QCOMPARE(analyse(session, {{QStringLiteral("bazi_id"), chart.value(QStringLiteral("id"))}}).status,
                 200);
        // The first dream on the new chart is charged nothing.
        QCOMPARE(s->credits(session), 0);
        // The chart pays for one dream only.
        const HttpResult second = analyse(
            session,
            {{QStringLiteral("bazi_id"), QString::number(chart.value(QStringLiteral("id")).toInt())}});
        // This time the id is sent as a string of the number; with no credits left the dream is
        // refused with 403 and the shortage message.
        QCOMPARE(second.status, 403);
        QCOMPARE(second.message(), QStringLiteral("积分不足"));
    }

    // The chart was bought for the dream alone: when the dream fails, its price comes
    // back with it, once however often the failure is read.
    void failedDreamOnAFreshChartReturnsTheChartsPrice()
    {
        const QString session = freshUser(10);
        const QJsonObject chart = freshChart(session);
        // Arms the failure before analyse, so that the task created next is the one that fails.
        s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("fail_next_dreams"), 1}});
        const QString id = analyse(session, {{QStringLiteral("bazi_id"), chart.value(QStringLiteral("id"))}})
                               .data()
                               .value(QStringLiteral("task_id"))
                               .toString();
        QCOMPARE(s->credits(session), 0);
        s->advanceClock(s->server().processingTimes().dreamMs);
        QCOMPARE(status(session, id).value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        // A second poll reads the failure again; the balance must then be 10, not 20.
        status(session, id);
        QCOMPARE(s->credits(session), 10);
    }

    void failedDreamReturnsTheCharge()
    {
        const QString session = freshUser(10);
        s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("fail_next_dreams"), 1}});
        const QString id = analyse(session).data().value(QStringLiteral("task_id")).toString();
        // The plain dream took all 10 credits; reading the error twice must return exactly those
        // 10.
        QCOMPARE(s->credits(session), 0);
        s->advanceClock(s->server().processingTimes().dreamMs);
        const QJsonObject st = status(session, id);
        QCOMPARE(st.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QVERIFY(!st.value(QStringLiteral("error")).toString().isEmpty());
        status(session, id);
        QCOMPARE(s->credits(session), 10);
    }

    // The poll carries only the system's Accept-Language; the failure text
    // follows the language the dream was asked in.
    void failureSpeaksTheDreamsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QString>("marker");
        // Each row pairs the dream's language with an Accept-Language naming another language, and
        // a marker that only the dream-language text contains.
        QTest::newRow("zh") << QStringLiteral("zh") << QByteArray("en-US,*") << QStringLiteral("解梦");
        QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << QByteArray("en-US,*") << QStringLiteral("解夢");
        QTest::newRow("en") << QStringLiteral("en") << QByteArray("zh-CN,*")
                            << QStringLiteral("could not be completed");
    }

    void failureSpeaksTheDreamsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, acceptLanguage);
        QFETCH(QString, marker);
        const QString session = freshUser(10);
        s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("fail_next_dreams"), 1}});
        const QString id = analyse(session, {{QStringLiteral("language"), language}})
                               .data()
                               .value(QStringLiteral("task_id"))
                               .toString();
        s->advanceClock(s->server().processingTimes().dreamMs);
        // A failure text that followed this header instead of the dream's language would miss the
        // marker.
        Headers headers = TestServer::session(session);
        headers.append({"Accept-Language", acceptLanguage});
        const QJsonObject st = s->http().get(QStringLiteral("/api/dream/status/") + id, headers).data();
        QCOMPARE(st.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QVERIFY2(st.value(QStringLiteral("error")).toString().contains(marker),
                 qPrintable(st.value(QStringLiteral("error")).toString()));
    }

    void unknownDreamIsAFinalStatus()
    {
        const QString session = freshUser(10);
        const HttpResult r =
            s->http().get(QStringLiteral("/api/dream/status/dream_none"), TestServer::session(session));
        QCOMPARE(r.status, 200);
        // An unknown id answers 200 with status not_found and an error text, rather than an HTTP
        // error.
        QCOMPARE(r.data().value(QStringLiteral("status")).toString(), QStringLiteral("not_found"));
        QVERIFY(!r.data().value(QStringLiteral("error")).toString().isEmpty());
    }

    void chatNeedsItsKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("no key") << QByteArray();
        QTest::newRow("wrong key") << QByteArray("someone:else");
        // 64 'f' characters, a long token of the session shape, must still not pass as the chat
        // key.
        QTest::newRow("session-like token") << QByteArray(64, 'f');
    }
    void chatNeedsItsKey()
    {
        QFETCH(QByteArray, key);
        const HttpResult r = chat(R"({"model":"lite","messages":[{"role":"user","content":"hi"}]})", key);
        QCOMPARE(r.status, 401);
        const QJsonObject error = r.json().value(QStringLiteral("error")).toObject();
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
        // The 401 body carries an error object holding both a message and a code.
        QVERIFY(error.contains(QStringLiteral("code")));
    }

    void chatThinksInThePromptsLanguage_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("absentText");
        // The simplified and traditional rows look for their own script's form of the same phrase
        // and require the other form to be absent.
        QTest::newRow("simplified chart prompt")
            << "你是一位精通周易八字的大师。以下是用户的基本信息：\n- 姓名：王小明\n- 八字：庚午 己卯 辛未 "
               "壬辰\n- 五行：木:1,火:1,土:3,金:2,水:1\n请直接开始你的分析"
            << "还需要"
            << "還需要";
        QTest::newRow("traditional chart prompt")
            << "你是一位精通周易八字的大師。以下是用戶的基本信息：\n- 姓名：王小明\n- 八字：庚午 己卯 辛未 "
               "壬辰\n- 五行：木:1,火:1,土:3,金:2,水:1\n請直接開始你的分析"
            << "還需要"
            << "还需要";
        // An English prompt must be answered with its question quoted back and without the
        // simplified phrase.
        QTest::newRow("english question prompt")
            << "You are a master of traditional Chinese culture.\nUser BaZi Information:\nName: Amy\nEight "
               "Characters: 庚午 己卯 辛未 壬辰\nFive Elements: 木:1,火:1,土:3,金:2,水:1\n\nUser question: "
               "Will I change jobs?"
            << "Will I change jobs?"
            << "还需要";
    }
    void chatThinksInThePromptsLanguage()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, expectedText);
        QFETCH(QString, absentText);
        const QJsonObject body{{QStringLiteral("model"), QStringLiteral("lite")},
                               {QStringLiteral("messages"),
                                QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                       {QStringLiteral("content"), prompt}}}},
                               {QStringLiteral("temperature"), 0.5},
                               {QStringLiteral("top_k"), 4},
                               {QStringLiteral("max_tokens"), 4096},
                               {QStringLiteral("stream"), false}};
        // TestServer::chatKey is the key the endpoint accepts, unlike those in chatNeedsItsKey.
        const HttpResult r = chat(QJsonDocument(body).toJson(), TestServer::chatKey.toLatin1());
        QCOMPARE(r.status, 200);
        const QString content = r.json()
                                    .value(QStringLiteral("choices"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("message"))
                                    .toObject()
                                    .value(QStringLiteral("content"))
                                    .toString();
        QVERIFY(content.contains(expectedText));
        QVERIFY(!content.contains(absentText));
        QVERIFY(content.contains(QStringLiteral("辛未"))); // the day pillar from the prompt
        // The text must end in an ellipsis, in ASCII or the Chinese form.
        QVERIFY(content.trimmed().endsWith(QStringLiteral("...")) ||
                content.trimmed().endsWith(QStringLiteral("……")));
    }

    void languageDetection()
    {
        // Mixed text goes by its words: English with chart characters counts as En, Chinese with a
        // little romanisation counts as Zh, and traditional characters give ZhTw.
        QCOMPARE(ThinkingWriter::detectLanguage(QStringLiteral("请告诉我这个八字的运势")), Lang::Zh);
        QCOMPARE(ThinkingWriter::detectLanguage(QStringLiteral("請告訴我這個八字的運勢")), Lang::ZhTw);
        QCOMPARE(ThinkingWriter::detectLanguage(QStringLiteral("Tell me about the chart 甲子 乙丑")),
                 Lang::En);
        QCOMPARE(ThinkingWriter::detectLanguage(QStringLiteral("八字 Jia Zi")), Lang::Zh);
        QCOMPARE(ThinkingWriter::detectLanguage(QStringLiteral("Tell me about my chart")), Lang::En);
    }
};

QTEST_MAIN(DreamChatTest)
#include "tst_dream_chat.moc"
