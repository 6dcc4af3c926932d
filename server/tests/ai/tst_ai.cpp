/*
 * Tests AI submissions, their status polling and product recommendations against one fixture
 * server that is reset after every test. A typical test makes an account with a set balance,
 * creates a chart through "/api/bazi/analysis", builds a submission from the chart's fields, and
 * polls "/api/ai/status/<id>". The work finishes when the fixture's clock is advanced by one of
 * the server's processingTimes values, not by waiting in real time. Balances are read back after
 * each step to trace what each kind of work costs, what is included with the chart and what is
 * returned on failure. The last test asks ProductCatalogue directly, without the server.
 */
#include "ai/product_catalogue.h"
#include "support/server_fixture.h"

#include <QJsonArray>
#include <QtTest>

// "/ai/submit", "/ai/status/<id>" and the product recommendations.
class AiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    // Gives each account a unique "ai<n>@example.com" address; refusalForLackOfCredits rebuilds
    // the current account's address from it to change its balance.
    int m_users = 0;

    QString freshUser(qint64 credits)
    {
        return s->newUserSession(QStringLiteral("ai%1@example.com").arg(++m_users), credits);
    }

    // Returns only the data object; callers check the effect through credits(), for example a
    // balance of 30 falling to 20.
    QJsonObject chart(const QString &session, const QString &language)
    {
        const HttpResult r = s->http().post(QStringLiteral("/api/bazi/analysis"),
                                            {{QStringLiteral("name"), QStringLiteral("Mei")},
                                             {QStringLiteral("birth_date"), QStringLiteral("1990-03-07")},
                                             {QStringLiteral("birth_time"), QStringLiteral("08:05")},
                                             {QStringLiteral("city"), QStringLiteral("海外")},
                                             {QStringLiteral("sex"), 0},
                                             {QStringLiteral("language"), language},
                                             {QStringLiteral("world"), 1}},
                                            TestServer::tokenOnly(session));
        return r.data();
    }

    // In these tests prompt_type "1" asks for an analysis of the chart and "2" asks a question;
    // gender is fixed to "女" unless the caller overwrites it.
    static QJsonObject submission(const QJsonObject &chart, const QString &promptType,
                                  const QString &question)
    {
        return {{QStringLiteral("name"), chart.value(QStringLiteral("name"))},
                {QStringLiteral("userInfo"), chart.value(QStringLiteral("eight_characters"))},
                {QStringLiteral("question"), question},
                {QStringLiteral("language"), chart.value(QStringLiteral("language"))},
                {QStringLiteral("solar_date"), chart.value(QStringLiteral("solar_date"))},
                {QStringLiteral("lunar_date"), chart.value(QStringLiteral("lunar_date"))},
                {QStringLiteral("gender"), QStringLiteral("女")},
                {QStringLiteral("wuxing"), chart.value(QStringLiteral("wuxing"))},
                {QStringLiteral("zodiac"), chart.value(QStringLiteral("zodiac"))},
                {QStringLiteral("prompt_type"), promptType}};
    }

    HttpResult submit(const QString &session, const QJsonObject &body)
    {
        return s->http().post(QStringLiteral("/api/ai/submit"), body, TestServer::tokenOnly(session));
    }
    HttpResult status(const QString &session, const QString &id)
    {
        return s->http().get(QStringLiteral("/api/ai/status/") + id, TestServer::tokenOnly(session));
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }
    void cleanup() { s->control(QStringLiteral("/__test/reset"), {}); }

    void chartAnalysisComesWithTheChartAndThenCosts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("wealthHeading");
        QTest::newRow("zh") << "zh"
                            << "财运";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "財運";
        QTest::newRow("en") << "en"
                            << "Financial Fortune";
    }
    void chartAnalysisComesWithTheChartAndThenCosts()
    {
        QFETCH(QString, language);
        QFETCH(QString, wealthHeading);
        // Traced: 30 credits, the chart takes 10 and leaves 20, the first analysis is included and
        // leaves 20, and the second costs 10 and leaves 10.
        const QString session = freshUser(30);
        const QJsonObject c = chart(session, language);
        QCOMPARE(s->credits(session), 20);

        const HttpResult submitted =
            submit(session, submission(c, QStringLiteral("1"), QStringLiteral("我想了解我的八字运势")));
        QCOMPARE(submitted.status, 200);
        QCOMPARE(submitted.json().value(QStringLiteral("code")).toInt(-1), 0);
        const QString id = submitted.data().value(QStringLiteral("request_id")).toString();
        // Request ids start with "ai_"; the same id is later used for the status and the
        // recommendations.
        QVERIFY(id.startsWith(QStringLiteral("ai_")));
        QCOMPARE(s->credits(session), 20); // paid with the chart

        HttpResult st = status(session, id);
        QCOMPARE(st.json().value(QStringLiteral("status")), QJsonValue(true));
        QCOMPARE(st.data().value(QStringLiteral("status")).toString(), QStringLiteral("processing"));
        // Before the advance the status is "processing"; one chart-analysis time later it is
        // "completed" with content.
        s->advanceClock(s->server().processingTimes().chartAnalysisMs);
        st = status(session, id);
        QCOMPARE(st.data().value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        const QString content = st.data().value(QStringLiteral("content")).toString();
        // At least five "## " headings, each at the start of a line.
        QVERIFY(content.count(QStringLiteral("\n## ")) >= 5);
        QVERIFY(content.contains(QStringLiteral("Mei")));
        QVERIFY(content.contains(wealthHeading));
        // In a string such as "庚午 己卯 辛未 壬辰", characters 6 and 7 are "辛未", the third pillar.
        QVERIFY(content.contains(
            c.value(QStringLiteral("eight_characters")).toString().mid(6, 2))); // the day pillar
        // A completed analysis must not carry the refusal text, which the app would take for a
        // refusal.
        QVERIFY(!content.contains(QStringLiteral("积分不足")));

        // Analysing the same chart again is paid for.
        QCOMPARE(submit(session, submission(c, QStringLiteral("1"), QStringLiteral("again"))).status, 200);
        QCOMPARE(s->credits(session), 10);
    }

    // The reading speaks of the partner by the chart's sex, in every language and
    // whichever way the sex is written.
    void chartAnalysisReadsTheSex_data()
    {
        // Expected is a phrase for the chart's sex and absent a phrase for the other; the rows
        // write the sex in Chinese, in English, with surrounding spaces and in lower case.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("zh woman") << "zh" << "女" << "女命以官星为夫星" << "男命";
        QTest::newRow("zh man") << "zh" << "男" << "男命以财星为妻星" << "女命";
        QTest::newRow("zh-TW woman") << "zh-TW" << "女" << "官星" << "財星為妻";
        QTest::newRow("en woman, 女") << "en" << "女" << "In a woman's chart" << "In a man's chart";
        QTest::newRow("en woman, Female") << "en" << " Female " << "In a woman's chart" << "In a man's chart";
        QTest::newRow("en man, 男") << "en" << "男" << "In a man's chart" << "In a woman's chart";
        QTest::newRow("en man, male") << "en" << "male" << "In a man's chart" << "In a woman's chart";
    }
    void chartAnalysisReadsTheSex()
    {
        QFETCH(QString, language);
        QFETCH(QString, gender);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        const QString session = freshUser(30);
        QJsonObject body = submission(chart(session, language), QStringLiteral("1"), QStringLiteral("运势"));
        // Overwrites the fixed "女" from submission() with the row's spelling.
        body.insert(QStringLiteral("gender"), gender);
        const HttpResult submitted = submit(session, body);
        QCOMPARE(submitted.status, 200);
        s->advanceClock(s->server().processingTimes().chartAnalysisMs);
        const QString content = status(session, submitted.data().value(QStringLiteral("request_id")).toString())
                                    .data()
                                    .value(QStringLiteral("content"))
                                    .toString();
        QVERIFY2(content.contains(expected), qPrintable(content));
        QVERIFY(!content.contains(absent));
    }

    void questionCostsOneCreditAndIsAnswered()
    {
        // Traced: 20 credits, the chart leaves 10, and the question costs 1 and leaves 9.
        const QString session = freshUser(20);
        const QJsonObject c = chart(session, QStringLiteral("zh"));
        const QString question = QStringLiteral("我今年的事业发展如何？");
        const HttpResult submitted = submit(session, submission(c, QStringLiteral("2"), question));
        QCOMPARE(submitted.status, 200);
        QCOMPARE(s->credits(session), 9);
        s->advanceClock(s->server().processingTimes().questionMs);
        const QString answer =
            status(session, submitted.data().value(QStringLiteral("request_id")).toString())
                .data()
                .value(QStringLiteral("content"))
                .toString();
        QVERIFY(answer.contains(question));
        // The question is about work, and the answer must read as a career reading, not a general
        // one.
        QVERIFY(answer.contains(QStringLiteral("适合"))); // a career reading
    }

    // The app takes a finished answer that speaks of insufficient credits for a
    // refusal; asking about credits must still come back as an answer.
    void answerAboutCreditsIsNotReadAsARefusal_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Why are my credits insufficient?");
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("为什么我总是积分不足？");
        QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << QStringLiteral("為什麼我總是積分不足？");
    }

    void answerAboutCreditsIsNotReadAsARefusal()
    {
        QFETCH(QString, language);
        QFETCH(QString, question);
        const QString session = freshUser(20);
        const HttpResult submitted =
            submit(session, submission(chart(session, language), QStringLiteral("2"), question));
        QCOMPARE(submitted.status, 200);
        s->advanceClock(s->server().processingTimes().questionMs);
        const QJsonObject data =
            status(session, submitted.data().value(QStringLiteral("request_id")).toString()).data();
        QCOMPARE(data.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        // Lower-casing lets one marker catch "Insufficient" in any case.
        const QString answer = data.value(QStringLiteral("content")).toString().toLower();
        QVERIFY(!answer.isEmpty());
        for (const QString &marker :
             {QStringLiteral("insufficient"), QStringLiteral("积分不足"), QStringLiteral("積分不足")})
            QVERIFY2(!answer.contains(marker), qPrintable(answer.left(200)));
    }

    void refusalForLackOfCredits_data()
    {
        // The question rows start at 0 credits; the re-analysis row starts at 9, one short of a
        // paid analysis.
        QTest::addColumn<QString>("promptType");
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("question, zh") << "2" << qint64(0) << "zh"
                                      << "积分不足";
        QTest::newRow("question, en") << "2" << qint64(0) << "en"
                                      << "Insufficient credits";
        QTest::newRow("re-analysis") << "1" << qint64(9) << "en"
                                     << "Insufficient credits";
    }
    void refusalForLackOfCredits()
    {
        QFETCH(QString, promptType);
        QFETCH(qint64, credits);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // Ten credits pay exactly for the chart, so the balance is 0 before setCredits sets the
        // row's value.
        const QString session = freshUser(10);
        const QJsonObject c = chart(session, language);
        // A re-analysis is refused only after the included analysis has been used.
        if (promptType == QLatin1String("1"))
            QCOMPARE(submit(session, submission(c, promptType, QStringLiteral("x"))).status,
                     200); // the included one
        // m_users still holds the number freshUser just used, so this address is the session's
        // account.
        s->setCredits(QStringLiteral("ai%1@example.com").arg(m_users), credits);
        const HttpResult refused = submit(session, submission(c, promptType, QStringLiteral("还能再问吗")));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json().value(QStringLiteral("code")).toInt(), 403);
        QCOMPARE(refused.message(), message);
        QCOMPARE(refused.json().value(QStringLiteral("error_type")).toString(),
                 QStringLiteral("insufficient_credits"));
        QCOMPARE(s->credits(session), credits);
    }

    void failedWorkReturnsItsChargeOnce()
    {
        const QString session = freshUser(20);
        const QJsonObject c = chart(session, QStringLiteral("en"));
        // The next two analyses fail; the option goes through the same control endpoint as the
        // clock.
        s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("fail_next_analyses"), 2}});
        const QString question =
            submit(session, submission(c, QStringLiteral("2"), QStringLiteral("Will I travel?")))
                .data()
                .value(QStringLiteral("request_id"))
                .toString();
        const QString analysis = submit(session, submission(c, QStringLiteral("1"), QStringLiteral("x")))
                                     .data()
                                     .value(QStringLiteral("request_id"))
                                     .toString();
        // Traced: 20 credits, the chart leaves 10, the question costs 1 and leaves 9, and the
        // analysis is the included one and costs nothing.
        QCOMPARE(s->credits(session), 9);
        s->advanceClock(s->server().processingTimes().chartAnalysisMs);
        // Polling each request twice checks that the failure stays and that its charge is not
        // returned a second time.
        for (int i = 0; i < 2; ++i) {
            const HttpResult st = status(session, question);
            QCOMPARE(st.data().value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
            QVERIFY(!st.data().value(QStringLiteral("message")).toString().isEmpty());
            QCOMPARE(status(session, analysis).data().value(QStringLiteral("status")).toString(),
                     QStringLiteral("failed"));
        }
        // Only the question's 1 credit comes back, giving 10.
        QCOMPARE(s->credits(session), 10);
        // The chart's included analysis is available again.
        QCOMPARE(submit(session, submission(c, QStringLiteral("1"), QStringLiteral("x"))).status, 200);
        QCOMPARE(s->credits(session), 10);
    }

    void requestsBelongToTheirOwner()
    {
        const QString owner = freshUser(20);
        const QString other = freshUser(20);
        const QString id = submit(owner, submission(chart(owner, QStringLiteral("zh")), QStringLiteral("2"),
                                                    QStringLiteral("问")))
                               .data()
                               .value(QStringLiteral("request_id"))
                               .toString();
        QCOMPARE(status(owner, id).status, 200);
        // Another user's request answers 404, the same as an id that does not exist.
        QCOMPARE(status(other, id).status, 404);
        QCOMPARE(status(owner, QStringLiteral("ai_unknown")).status, 404);
        // The recommendations of another user's request answer 404 as well.
        QCOMPARE(
            s->http()
                .get(QStringLiteral("/api/bazi/recommend-items/by-request/") + id, TestServer::session(other))
                .status,
            404);
    }

    void recommendationsAreNotReadyThenListProducts()
    {
        const QString session = freshUser(20);
        const QString id = submit(session, submission(chart(session, QStringLiteral("en")),
                                                      QStringLiteral("1"), QStringLiteral("x")))
                               .data()
                               .value(QStringLiteral("request_id"))
                               .toString();
        const QString path =
            QStringLiteral("/api/bazi/recommend-items/by-request/%1?limit=3&language=en").arg(id);
        HttpResult r = s->http().get(path, TestServer::tokenOnly(session));
        QCOMPARE(r.status, 200);
        // Before the recommendations are ready the HTTP status is 200, but the JSON code is 202;
        // after the advance it is 0.
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(), 202);

        s->advanceClock(s->server().processingTimes().recommendationMs);
        // Also reachable without a session, with a request signature.
        r = s->http().get(path, TestServer::tokenOnly(QString::fromLatin1(
                                    TestServer::sign(QDateTime::currentMSecsSinceEpoch()))));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        const QJsonArray products = r.data().value(QStringLiteral("products")).toArray();
        // limit=3 in the path caps the list at three products.
        QCOMPARE(products.size(), 3);
        bool relative = false;
        bool absolute = false;
        for (const QJsonValue &v : products) {
            const QJsonObject p = v.toObject();
            QVERIFY(!p.value(QStringLiteral("name")).toString().isEmpty());
            QVERIFY(p.value(QStringLiteral("price")).isDouble());
            QVERIFY(p.value(QStringLiteral("id")).isDouble());
            const QString url = p.value(QStringLiteral("url")).toString();
            // A product's url is either empty or an absolute address under this server.
            QVERIFY(url.isEmpty() || url.startsWith(s->base()));
            // The picture is the thumbnail when present, otherwise the image.
            const QString picture = p.contains(QStringLiteral("thumbnail"))
                                        ? p.value(QStringLiteral("thumbnail")).toString()
                                        : p.value(QStringLiteral("image")).toString();
            relative |= picture.startsWith(QLatin1Char('/'));
            absolute |= picture.startsWith(QLatin1String("http"));
        }
        // Among the three products, at least one picture must be a server-relative path and at
        // least one a full http address.
        QVERIFY(relative && absolute);
        // The product page an empty "url" leads to.
        const HttpResult page =
            s->http().get(QStringLiteral("/api/product/%1").arg(products.at(0)["id"].toInt()));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
    }

    // Every product's picture shows its kind, not the picture of another product.
    void productPicturesShowTheirKind()
    {
        QStringList pictures;
        for (const char *file : {"incense", "talisman", "bagua_mirror", "peach_wood_sword", "jade_pendant",
                                 "prayer_beads", "luopan", "calabash"})
            pictures << QStringLiteral("/media/products/%1.jpg").arg(QLatin1String(file));
        // Maps a word in the English name to the picture file it must use; the first word found
        // decides, so the order matters. The jade_pendant and luopan pictures have no word here,
        // so products that use them are only checked to be in the list.
        const QList<QPair<QString, QString>> kinds{
            {QStringLiteral("beads"), QStringLiteral("prayer_beads")}, {QStringLiteral("mirror"), QStringLiteral("bagua_mirror")},
            {QStringLiteral("incense"), QStringLiteral("incense")},    {QStringLiteral("sword"), QStringLiteral("peach_wood_sword")},
            {QStringLiteral("gourd"), QStringLiteral("calabash")},     {QStringLiteral("talisman"), QStringLiteral("talisman")},
        };
        int checked = 0;
        // Ids from 1 to 40 that the catalogue does not have are skipped.
        for (int id = 1; id <= 40; ++id) {
            const std::optional<ProductCatalogue::Product> p = ProductCatalogue::byId(id);
            if (!p)
                continue;
            const QString name = QString::fromUtf8(p->nameEn).toLower();
            const QString picture = ProductCatalogue::imageFor(id, pictures);
            QVERIFY(pictures.contains(picture));
            for (const auto &[word, file] : kinds) {
                if (name.contains(word)) {
                    QVERIFY2(picture.contains(file), qPrintable(name + u' ' + picture));
                    ++checked;
                    break;
                }
            }
        }
        // At least five products must have matched a word, so the check cannot pass with nothing
        // compared.
        QVERIFY(checked >= 5);
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AiTest)
#include "tst_ai.moc"
