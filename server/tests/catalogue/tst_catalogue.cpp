/*
 * Exercises the media module against a test server that generates media and has a 1 MiB body
 * limit. One demo session is taken once in initTestCase and reused by every catalogue call. Listed
 * wallpaper files and thumbnails are fetched through fetch(), which completes relative paths the
 * way the app does, and are checked for an image type, a non-empty body and byte-range replies.
 * Other slots check categories and the view and like counters, and check that paths climbing out
 * of the media folder are refused. The last slot follows a chart, a submitted reading and a clock
 * advance to the product pictures a recommendation lists.
 */
#include "support/server_fixture.h"

#include <QJsonArray>
#include <QtTest>

// The media module behind the server's routes: catalogue calls with a
// session, files for everyone, and the pictures recommendations point to.
class CatalogueTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    // Set once in initTestCase, so every slot relies on this one session staying valid for the
    // whole run.
    QString session;

    // Absolute addresses as they are; "/..." paths the way the app completes
    // them: media paths against the host root, picture paths of products
    // against the API base.
    HttpResult fetch(const QString &address, const QString &relativeBase, const Headers &headers = {})
    {
        // Anything beginning with "http" (which also covers "https") is used unchanged; anything
        // else is appended to relativeBase, so a path "/media/x.jpg" becomes relativeBase followed
        // by "/media/x.jpg".
        const QString url = address.startsWith(QLatin1String("http")) ? address : relativeBase + address;
        Http client(QString{});
        return client.send("GET", url, {}, headers);
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<TestServer>(
            ServerOptions{.generateMedia = true, .bodyLimit = 1024 * 1024, .testHooks = true});
        session = s->demoSession();
    }

    void wallpapersListAndTheirFilesResolve()
    {
        // Asks for page 1 of image content with four items per page, sending the shared session
        // header.
        const HttpResult r = s->http().post(QStringLiteral("/api/v1/contents"),
                                            {{QStringLiteral("page"), 1},
                                             {QStringLiteral("page_size"), 4},
                                             {QStringLiteral("type"), QStringLiteral("image")}},
                                            TestServer::session(session));
        QCOMPARE(r.status, 200);
        // Status 200 alone is not enough: the JSON envelope's code must be 0, and toInt(-1) turns
        // a missing code into -1 so the check fails.
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        const QJsonArray list = r.data().value(QStringLiteral("list")).toArray();
        QVERIFY(!list.isEmpty());
        for (const QJsonValue &v : list) {
            const QJsonObject item = v.toObject();
            for (const char *key : {"url", "thumbnail"}) {
                const QString address = item.value(QLatin1String(key)).toString();
                // Items may lack a url or a thumbnail; empty addresses are skipped rather than
                // fetched.
                if (address.isEmpty())
                    continue;
                const HttpResult file = fetch(address, s->base());
                QCOMPARE(file.status, 200);
                QVERIFY2(file.header("Content-Type").startsWith("image/"),
                         file.header("Content-Type").constData());
                QVERIFY(!file.body.isEmpty());
                // A relative media path must also resolve when completed against the API base, and
                // it must give the same bytes as the host-root form.
                if (!address.startsWith(QLatin1String("http"))) {
                    // The same file under the API base.
                    QCOMPARE(fetch(address, s->base() + QStringLiteral("/api")).body, file.body);
                }
            }
        }
        const QString first = list.at(0).toObject().value(QStringLiteral("url")).toString();
        // The range bytes=0-9 is inclusive, so a 206 reply with exactly 10 bytes shows partial
        // content works for the first listed file.
        const HttpResult part = fetch(first, s->base(), {{"Range", "bytes=0-9"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body.size(), 10);
    }

    void categoriesAndCounters()
    {
        const HttpResult categories = s->http().post(QStringLiteral("/api/v1/categories"),
                                                     {{QStringLiteral("parent_id"), QStringLiteral("0")},
                                                      {QStringLiteral("type"), QStringLiteral("video")}},
                                                     TestServer::session(session));
        QCOMPARE(categories.status, 200);
        QVERIFY(!categories.data().value(QStringLiteral("list")).toArray().isEmpty());
        QCOMPARE(s->http()
                     .postRaw(QStringLiteral("/api/v1/contents/1/view"), {}, TestServer::session(session))
                     .status,
                 200);
        const HttpResult like =
            s->http().postRaw(QStringLiteral("/api/v1/contents/1/like"), {}, TestServer::session(session));
        QCOMPARE(like.status, 200);
        QCOMPARE(like.json().value(QStringLiteral("code")).toInt(-1), 0);
        // A non-numeric id must not reach the like handler: the reply is 404 and the envelope
        // carries status false.
        const HttpResult bad =
            s->http().postRaw(QStringLiteral("/api/v1/contents/abc/like"), {}, TestServer::session(session));
        QCOMPARE(bad.status, 404);
        QCOMPARE(bad.json().value(QStringLiteral("status")), QJsonValue(false));
    }

    void filesOutsideTheMediaFolderAreNotServed_data()
    {
        QTest::addColumn<QString>("path");
        // Three ways out of the media folder: a literal "..", a percent-encoded one (%2e is "."),
        // and two encoded levels through the /api/media alias.
        QTest::newRow("database") << "/media/../lumora.sqlite";
        QTest::newRow("encoded dots") << "/media/%2e%2e/lumora.sqlite";
        QTest::newRow("api alias") << "/api/media/%2e%2e/%2e%2e/etc/passwd";
    }
    void filesOutsideTheMediaFolderAreNotServed()
    {
        QFETCH(QString, path);
        const HttpResult r = s->http().get(path);
        QCOMPARE(r.status, 404);
        // A SQLite database file begins with the text "SQLite", so this also fails if the file
        // leaked out under the 404 status.
        QVERIFY(!r.body.startsWith("SQLite"));
    }

    void recommendedProductPicturesResolve()
    {
        // A separate user with 10 credits, authenticated by token only, so the demo session's
        // balance is untouched.
        const QString user = s->newUserSession(QStringLiteral("shopper@example.com"), 10);
        const QJsonObject chart = s->http()
                                      .post(QStringLiteral("/api/bazi/analysis"),
                                            {{QStringLiteral("name"), QStringLiteral("Kai")},
                                             {QStringLiteral("birth_date"), QStringLiteral("1985-09-09")},
                                             {QStringLiteral("birth_time"), QStringLiteral("21:15")},
                                             {QStringLiteral("sex"), 1},
                                             {QStringLiteral("language"), QStringLiteral("en")}},
                                            TestServer::tokenOnly(user))
                                      .data();
        // The chart's eight_characters go in as userInfo; the returned request_id is what the
        // recommendation lookup is keyed by.
        const QString id =
            s->http()
                .post(QStringLiteral("/api/ai/submit"),
                      {{QStringLiteral("prompt_type"), QStringLiteral("1")},
                       {QStringLiteral("userInfo"), chart.value(QStringLiteral("eight_characters"))},
                       {QStringLiteral("name"), QStringLiteral("Kai")},
                       {QStringLiteral("language"), QStringLiteral("en")}},
                      TestServer::tokenOnly(user))
                .data()
                .value(QStringLiteral("request_id"))
                .toString();
        // Moves the server clock forward by the recommendation processing time so the result is
        // ready without a real wait.
        s->advanceClock(s->server().processingTimes().recommendationMs);
        const QJsonArray products =
            s->http()
                .get(QStringLiteral("/api/bazi/recommend-items/by-request/%1?limit=8&language=en").arg(id),
                     TestServer::tokenOnly(user))
                .data()
                .value(QStringLiteral("products"))
                .toArray();
        QVERIFY(products.size() >= 2);
        for (const QJsonValue &v : products) {
            const QJsonObject p = v.toObject();
            // The thumbnail is used whenever the key exists; otherwise the image field is used.
            const QString picture = p.contains(QStringLiteral("thumbnail"))
                                        ? p.value(QStringLiteral("thumbnail")).toString()
                                        : p.value(QStringLiteral("image")).toString();
            QVERIFY(!picture.isEmpty());
            // Product pictures are completed against the API base, unlike the media list files
            // above, which use the host root.
            const HttpResult image = fetch(picture, s->base() + QStringLiteral("/api"));
            QCOMPARE(image.status, 200);
            QVERIFY(image.header("Content-Type").startsWith("image/"));
        }
    }
};

QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
