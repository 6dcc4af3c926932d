/*
 * Tests the HTTP front of the server through one TestServer started once for the whole run, with a
 * 64 KiB body limit and test hooks on, plus unit checks on Router, AuthGuard and SignatureWindow
 * built directly. Ordinary calls go through the fixture's HTTP client; raw socket exchanges are
 * used where malformed bytes, pipelining or who closed the connection must be seen. Before every
 * test function the server's /__test/reset control is called, and tests then set latency, forced
 * answers or the clock through other /__test controls. The last test loads the server with fifty
 * concurrent QNetworkAccessManager clients.
 */
#include "auth/auth_guard.h"
#include "auth/signature_window.h"
#include "auth/token_service.h"
#include "core/database.h"
#include "core/public_address.h"
#include "core/security_clock.h"
#include "http/router.h"
#include "support/raw_socket.h"
#include "support/server_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

// The HTTP front: routing, refusals of bad input, fault injection and load.
class HttpTest : public QObject
{
    Q_OBJECT

    static constexpr qint64 kBodyLimit = 64 * 1024;
    // One server for every test function: it is created in initTestCase, not per test, so tests
    // share its data apart from what /__test/reset undoes.
    std::unique_ptr<TestServer> s;
    // Demo session token used for "session" requests; its credit balance is read before and after
    // refusals.
    QString session;

private slots:
    // Media generation is off, and bodyLimit is set from kBodyLimit so the size tests below and
    // the server agree on the same 65536 bytes.
    void initTestCase()
    {
        s = std::make_unique<TestServer>(
            ServerOptions{.generateMedia = false, .bodyLimit = kBodyLimit, .testHooks = true});
        session = s->demoSession();
    }
    // QtTest runs init before each test function, so each one starts after a reset of the test
    // controls.
    void init() { s->control(QStringLiteral("/__test/reset"), {}); }

    // 404 rows name paths no route knows; 405 rows name a known path with a method it lacks, such
    // as GET on the login route.
    void unknownRoutesAnswerInJson_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown path") << QByteArray("GET") << "/api/nothing/here" << 404;
        QTest::newRow("unknown under media") << QByteArray("GET") << "/favicon.ico" << 404;
        QTest::newRow("wrong method") << QByteArray("GET") << "/api/auth/login" << 405;
        QTest::newRow("put") << QByteArray("PUT") << "/api/ping" << 405;
    }
    // Even refusals for unknown routes answer JSON with status false and a non-empty message.
    void unknownRoutesAnswerInJson()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const HttpResult r = s->http().send(method, path);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(false));
        QVERIFY(!r.message().isEmpty());
    }

    // The auth column picks the headers: "api" sends only the API token, "session" the demo
    // session, "chat" the chat key as a bearer token, "none" nothing.
    void malformedInputIsRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("auth"); // "api", "session", "chat", "none"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // On the /api routes, bodies that are not a JSON object (truncated, an array, a string,
        // binary) expect 400, and objects with missing or wrongly typed fields expect 422.
        QTest::newRow("login: truncated JSON") << "/api/auth/login"
                                               << "api" << QByteArray("{\"email\":") << 400;
        QTest::newRow("login: array") << "/api/auth/login"
                                      << "api" << QByteArray("[1,2]") << 400;
        QTest::newRow("login: number e-mail") << "/api/auth/login"
                                              << "api" << QByteArray(R"({"email":5,"password":"x"})") << 422;
        QTest::newRow("login: empty object") << "/api/auth/login"
                                             << "api" << QByteArray("{}") << 422;
        QTest::newRow("register: no password")
            << "/api/auth/register"
            << "api" << QByteArray(R"({"name":"a","email":"a@b.cn"})") << 422;
        QTest::newRow("chart: sex as text")
            << "/api/bazi/analysis"
            << "session"
            << QByteArray(R"({"name":"a","birth_date":"1990-01-01","birth_time":"08:00","sex":"1"})") << 422;
        QTest::newRow("chart: 30 February")
            << "/api/bazi/analysis"
            << "session"
            << QByteArray(R"({"name":"a","birth_date":"1990-02-30","birth_time":"08:00","sex":1})") << 422;
        QTest::newRow("chart: hour 25")
            << "/api/bazi/analysis"
            << "session"
            << QByteArray(R"({"name":"a","birth_date":"1990-02-03","birth_time":"25:00","sex":1})") << 422;
        QTest::newRow("chart: name as list")
            << "/api/bazi/analysis"
            << "session"
            << QByteArray(R"({"name":["a"],"birth_date":"1990-02-03","birth_time":"08:00","sex":1})") << 422;
        QTest::newRow("submit: unknown prompt type")
            << "/api/ai/submit"
            << "session" << QByteArray(R"({"prompt_type":"3","question":"x"})") << 422;
        QTest::newRow("submit: question without text")
            << "/api/ai/submit"
            << "session" << QByteArray(R"({"prompt_type":"2"})") << 422;
        QTest::newRow("submit: chart without characters")
            << "/api/ai/submit"
            << "session" << QByteArray(R"({"prompt_type":"1","question":"x"})") << 422;
        QTest::newRow("dream: no dream") << "/api/dream/analyze"
                                         << "session" << QByteArray("{}") << 422;
        QTest::newRow("dream: dream as number") << "/api/dream/analyze"
                                                << "session" << QByteArray(R"({"question":12})") << 422;
        QTest::newRow("dream: binary") << "/api/dream/analyze"
                                       << "session" << QByteArray("\x01\x02\xff{", 4) << 400;
        QTest::newRow("catalogue: string body") << "/api/v1/contents"
                                                << "session" << QByteArray("\"page\"") << 400;
        // The test control route is called with no credentials; the guard admits test hooks by
        // client address alone.
        QTest::newRow("force: unknown status")
            << "/__test/force"
            << "none" << QByteArray(R"({"path":"/x","status":299})") << 422;
        // The chat endpoint answers 400 both for unparseable JSON and for invalid fields such as
        // an empty messages list.
        QTest::newRow("chat: truncated JSON") << "/v1/chat/completions"
                                              << "chat" << QByteArray("{\"messages\"") << 400;
        QTest::newRow("chat: no messages") << "/v1/chat/completions"
                                           << "chat" << QByteArray(R"({"messages":[]})") << 400;
        QTest::newRow("chat: content not text")
            << "/v1/chat/completions"
            << "chat" << QByteArray(R"({"messages":[{"role":"user","content":3}]})") << 400;
    }
    void malformedInputIsRefusedWithAReason()
    {
        QFETCH(QString, path);
        QFETCH(QString, auth);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Headers headers;
        if (auth == QLatin1String("api"))
            headers = TestServer::tokenOnly(s->apiToken());
        else if (auth == QLatin1String("session"))
            headers = TestServer::session(session);
        else if (auth == QLatin1String("chat"))
            headers = {{"Authorization", "Bearer " + TestServer::chatKey.toLatin1()}};
        // Credits are compared afterwards: a refused request must not change the balance.
        const qint64 before = s->credits(session);
        const HttpResult r = s->http().postRaw(path, body, headers);
        QCOMPARE(r.status, status);
        const QJsonObject json = r.json();
        // The chat endpoint nests its reason under error.message; the other routes put it in a
        // top-level message.
        const QString reason =
            auth == QLatin1String("chat")
                ? json.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString()
                : json.value(QStringLiteral("message")).toString();
        QVERIFY2(!reason.isEmpty(), r.body.constData());
        QCOMPARE(s->credits(session), before);
    }

    // The declared 50,000,000 bytes are far above the 64 KiB limit, and only the head plus a few
    // body bytes are sent, so a 413 followed by a server close shows the refusal came from the
    // header alone.
    void declaredOversizedBodyIsRefusedBeforeItArrives()
    {
        const QByteArray head =
            "POST /api/dream/analyze HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 50000000\r\n\r\n{\"question\":\"";
        const RawExchange r = rawExchange(s->server().port(), head);
        QVERIFY2(r.received.startsWith("HTTP/1.1 413"), r.received.constData());
        QVERIFY(r.closedByServer);
    }

    // Chunked encoding declares no total, so the limit can only be hit while reading: one chunk of
    // 2 * 65536 = 131072 bytes (hex 20000) crosses it.
    void chunkedOversizedBodyIsRefused()
    {
        const QByteArray chunk(kBodyLimit, 'a');
        const QByteArray request =
            "POST /api/dream/analyze HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
            QByteArray::number(chunk.size() * 2, 16) + "\r\n" + chunk + chunk + "\r\n0\r\n\r\n";
        const RawExchange r = rawExchange(s->server().port(), request, 1000);
        QVERIFY2(r.received.startsWith("HTTP/1.1 413"), r.received.left(200).constData());
    }

    // The body is 13 + 65436 + 2 = 65451 bytes, under 65536, so it is read whole and reaches
    // validation.
    void bodyJustUnderTheLimitIsRead()
    {
        QByteArray body = "{\"question\":\"" + QByteArray(kBodyLimit - 100, 'a') + "\"}";
        const HttpResult r =
            s->http().postRaw(QStringLiteral("/api/dream/analyze"), body, TestServer::session(session));
        QCOMPARE(r.status, 422); // read and judged: the dream text is longer than allowed
    }

    // Each row must be refused before any route runs: a first line that is no request line, raw
    // binary, a non-numeric Content-Length, and a head of 70000 bytes that never ends in a blank
    // line.
    void nonHttpInputIsAnsweredAndClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text line") << QByteArray("hello there\r\n\r\n");
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n", 13);
        QTest::newRow("bad length") << QByteArray("POST /api/ping HTTP/1.1\r\nContent-Length: ten\r\n\r\n");
        QTest::newRow("endless headers") << "GET / HTTP/1.1\r\n" + QByteArray(70000, 'x');
    }
    // Any 4xx answer is accepted, but the server must close the connection and still serve a
    // normal request afterwards.
    void nonHttpInputIsAnsweredAndClosed()
    {
        QFETCH(QByteArray, bytes);
        const RawExchange r = rawExchange(s->server().port(), bytes);
        QVERIFY2(r.received.startsWith("HTTP/1.1 4"), r.received.constData());
        QVERIFY(r.closedByServer);
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200); // and the server carries on
    }

    // After a complete answer the server keeps the connection open for the 300 ms the exchange
    // waits.
    void connectionStaysOpenAfterAnAnswer()
    {
        const QByteArray one = "GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n";
        const RawExchange r = rawExchange(s->server().port(), one, 300);
        QVERIFY(r.received.startsWith("HTTP/1.1 200"));
        QVERIFY(!r.closedByServer);
    }

    void pingAndIpEcho()
    {
        const HttpResult ping = s->http().get(QStringLiteral("/api/ping"));
        QCOMPARE(ping.status, 200);
        const HttpResult head = s->http().send("HEAD", QStringLiteral("/api/ping"));
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());
        const HttpResult ip = s->http().get(QStringLiteral("/"));
        QCOMPARE(ip.status, 200);
        QCOMPARE(ip.body.trimmed(), QByteArray("127.0.0.1"));
    }

    void latencyDelaysOnlyMatchingPaths()
    {
        s->control(QStringLiteral("/__test/latency"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ai/*")}, {QStringLiteral("ms"), 400}});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200);
        const qint64 undelayed = timer.restart();
        // The status id does not exist, so the answer is 404, yet it is still delayed: the delay
        // applies to the path whatever the outcome.
        QCOMPARE(s->http().get(QStringLiteral("/api/ai/status/ai_x"), TestServer::session(session)).status,
                 404);
        QVERIFY2(timer.elapsed() >= 400, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(undelayed < 400);
    }

    // The client waits only 50 ms and leaves before the 300 ms delay ends, so the answer falls due
    // on a closed connection.
    void delayedAnswerToAClientThatLeftIsDropped()
    {
        s->control(QStringLiteral("/__test/latency"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ping")}, {QStringLiteral("ms"), 300}});
        const RawExchange gone =
            rawExchange(s->server().port(), "GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n", 50);
        QVERIFY(gone.received.isEmpty());
        QTest::qWait(400); // the answer falls due after the socket has gone
        // Latency is set back to 0 so the final ping checks that the server survived, not how long
        // the delay takes.
        s->control(QStringLiteral("/__test/latency"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ping")}, {QStringLiteral("ms"), 0}});
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200);
    }

    // Pipelined requests are answered once each and in their order, also when
    // the first answer is late and a later body arrives in two parts.
    void pipelinedAnswersKeepTheirOrder()
    {
        // The ping answer is held back 300 ms, so it is still owed when the later requests arrive
        // behind it.
        s->control(QStringLiteral("/__test/latency"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ping")}, {QStringLiteral("ms"), 300}});
        const QByteArray chat = R"({"model":"lite","messages":[{"role":"user","content":"hi"}]})";
        // First write: the ping, the whole chat head, and only the first 20 bytes of the chat
        // body.
        const QByteArray first =
            "GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n"
            "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Authorization: Bearer " +
            TestServer::chatKey.toLatin1() + "\r\nContent-Length: " + QByteArray::number(chat.size()) +
            "\r\n\r\n" + chat.left(20);
        // Second write: the rest of the chat body and a third request, GET /, in the same packet.
        const QByteArray second = chat.mid(20) + "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), s->server().port());
        QVERIFY(client.waitForConnected(5000));
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, &client, [&] { received += client.readAll(); });
        client.write(first);
        QTRY_COMPARE(s->server().answersOwed(), 1); // the ping, held back; the chat is not whole yet
        client.write(second);
        // splitResponses counts only complete responses, so this waits until all three have
        // arrived.
        QTRY_COMPARE(splitResponses(received).size(), 3);
        const QList<RawResponse> answers = splitResponses(received);
        QVERIFY2(answers[0].body.contains("pong"), answers[0].body.constData());
        QVERIFY2(answers[1].body.contains("choices"), answers[1].body.constData());
        QCOMPARE(answers[2].body.trimmed(), QByteArray("127.0.0.1"));
        for (const RawResponse &answer : answers)
            QCOMPARE(answer.status, 200);
    }

    // A forced answer replaces status, body and content type for exactly count requests on that
    // path, then normal answers resume.
    void forcedAnswersLastForTheirCount()
    {
        s->control(QStringLiteral("/__test/force"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ping")},
                    {QStringLiteral("status"), 500},
                    {QStringLiteral("body"), QStringLiteral("<html>down</html>")},
                    {QStringLiteral("content_type"), QStringLiteral("text/html")},
                    {QStringLiteral("count"), 2}});
        for (int i = 0; i < 2; ++i) {
            const HttpResult r = s->http().get(QStringLiteral("/api/ping"));
            QCOMPARE(r.status, 500);
            QCOMPARE(r.body, QByteArray("<html>down</html>"));
            QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
        }
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200);

        // This force is limited to POST, so the GET that follows must pass through untouched.
        s->control(QStringLiteral("/__test/force"),
                   {{QStringLiteral("path"), QStringLiteral("/api/ping")},
                    {QStringLiteral("method"), QStringLiteral("POST")},
                    {QStringLiteral("status"), 503},
                    {QStringLiteral("body"), QJsonObject{{QStringLiteral("x"), 1}}}});
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200); // another method is not affected
    }

    // The clock is set to 09:00 and advanced by 90 * 60 * 1000 = 5,400,000 ms, so /__test/clock
    // should report about 10:30; 5 s of difference are allowed.
    void clockCanBeSetAndAdvanced()
    {
        const QDateTime target(QDate(2025, 3, 10), QTime(9, 0));
        s->setClock(target);
        s->advanceClock(90 * 60 * 1000);
        const HttpResult r = s->http().get(QStringLiteral("/__test/clock"));
        const QDateTime now =
            QDateTime::fromString(r.data().value(QStringLiteral("now")).toString(), Qt::ISODateWithMs);
        QVERIFY(std::abs(now.msecsTo(target.addSecs(90 * 60))) < 5000);
    }

    // Builds an AuthGuard directly, with its own temporary database, to check the test-hook rule
    // by remote address: check returns a reply (here 403) when refusing and nothing when
    // admitting.
    void testControlOnlyFromThisComputer()
    {
        QTemporaryDir dir;
        Database db(dir.path());
        QString error;
        QVERIFY(db.open(&error));
        SecurityClock clock;
        TokenService tokens(db, TestServer::suffix, clock);
        const PublicAddress address{QStringLiteral("http://127.0.0.1:8787")};
        AuthGuard guard(tokens, TestServer::chatKey, address);
        ApiRequest request;
        request.method = "GET";
        RequestContext context;
        request.remote = QHostAddress(QStringLiteral("192.0.2.7"));
        const std::optional<ApiReply> refused = guard.check(Access::TestHook, request, context);
        QVERIFY(refused);
        QCOMPARE(refused->status, 403);
        // Loopback in its IPv4-mapped IPv6 form must be admitted as well as plain IPv6 loopback.
        request.remote = QHostAddress(QStringLiteral("::ffff:127.0.0.1"));
        QVERIFY(!guard.check(Access::TestHook, request, context));
        request.remote = QHostAddress::LocalHostIPv6;
        QVERIFY(!guard.check(Access::TestHook, request, context));
    }

    // {id} captures exactly one segment and {*path} the whole rest including slashes; a HEAD
    // request matches a GET route.
    void routerCapturesSegments()
    {
        Router router;
        router.add("GET", QStringLiteral("/api/ai/status/{id}"), Access::Open, {});
        router.add("GET", QStringLiteral("/media/{*path}"), Access::Open, {});
        Router::Match m = router.match("GET", QStringLiteral("/api/ai/status/ai_1"));
        QVERIFY(m.route);
        QCOMPARE(m.params.value(QStringLiteral("id")), QStringLiteral("ai_1"));
        m = router.match("HEAD", QStringLiteral("/media/videos/a/b.webm"));
        QVERIFY(m.route);
        QCOMPARE(m.params.value(QStringLiteral("path")), QStringLiteral("videos/a/b.webm"));
        // "/media" alone has no segment for {*path}, and "a/b" has one segment too many for {id},
        // so neither matches.
        QVERIFY(!router.match("GET", QStringLiteral("/media")).route);
        QVERIFY(!router.match("GET", QStringLiteral("/api/ai/status/a/b")).route);
        // A known path with the wrong method yields no route but sets pathKnown, which separates
        // 405 from 404.
        m = router.match("POST", QStringLiteral("/api/ai/status/x"));
        QVERIFY(!m.route);
        QVERIFY(m.pathKnown);
    }

    // The window accepts signatures of timestamps up to 120000 ms before now and 30000 ms after:
    // -119 s and +20 s pass, -121 s and +31 s fail.
    void signatureWindowKnowsOnlyRecentSignatures()
    {
        const QByteArray suffix = "abcdefghijkl";
        SignatureWindow window(suffix, 120000, 30000);
        const qint64 now = 1700000000000;
        auto sig = [&](qint64 t) { return SignatureWindow::sign(QByteArray::number(t), suffix); };
        QVERIFY(window.contains(sig(now), now));
        QVERIFY(window.contains(sig(now - 119000), now));
        QVERIFY(window.contains(sig(now + 20000), now));
        QVERIFY(!window.contains(sig(now - 121000), now));
        QVERIFY(!window.contains(sig(now + 31000), now));
        // Signatures compare case-sensitively, and one made with another suffix is never accepted.
        QVERIFY(!window.contains(sig(now).toUpper(), now));
        QVERIFY(!window.contains(SignatureWindow::sign(QByteArray::number(now), "otherSuffix1"), now));
        // As time passes, old signatures fall out and new ones come in.
        QVERIFY(!window.contains(sig(now), now + 200000));
        QVERIFY(window.contains(sig(now + 200000), now + 200000));
    }

    // Fifty clients each run twenty requests one after another, 1000 in all, mixing open, session
    // and chat routes.
    void fiftyClientsThousandRequests()
    {
        const QList<QPair<QByteArray, QString>> calls{
            {"GET", QStringLiteral("/api/ping")},
            {"GET", QStringLiteral("/api/bazi/integral")},
            {"GET", QStringLiteral("/api/user/profile")},
            {"GET", QStringLiteral("/api/check-in/status")},
            {"GET", QStringLiteral("/api/setting/deluser")},
            {"POST", QStringLiteral("/v1/chat/completions")},
        };
        const QByteArray chatBody =
            R"({"model":"lite","messages":[{"role":"user","content":"八字：甲子 乙丑 丙寅 丁卯"}]})";
        constexpr int kClients = 50;
        constexpr int kEach = 20;
        int done = 0;
        QStringList failures;
        std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
        // next sends one request and, from its finished handler, the client's following one, so
        // each client has at most one request in flight.
        std::function<void(QNetworkAccessManager *, int, int)> next = [&](QNetworkAccessManager *nam,
                                                                          int client, int left) {
            if (left == 0)
                return;
            // The call rotates with client + left: client 3 with 20 left takes index 23 % 6 = 5,
            // the chat POST.
            const auto &[method, path] = calls[(client + left) % calls.size()];
            QNetworkRequest request(QUrl(s->base() + path));
            request.setTransferTimeout(60000);
            // The chat route takes the chat key as a bearer token; the others get the session
            // token in both X-API-TOKEN and Authorization.
            if (path.startsWith(QLatin1String("/v1/"))) {
                request.setRawHeader("Authorization", "Bearer " + TestServer::chatKey.toLatin1());
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            } else {
                request.setRawHeader("X-API-TOKEN", session.toLatin1());
                request.setRawHeader("Authorization", "Bearer " + session.toLatin1());
            }
            QNetworkReply *reply =
                nam->sendCustomRequest(request, method, method == "POST" ? chatBody : QByteArray());
            // path is copied into the handler by an init-capture, since the reply finishes after
            // this call has returned.
            QObject::connect(
                reply, &QNetworkReply::finished, nam, [&, reply, nam, client, left, path = path] {
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    // A request fails if its status is not 200, the reply reports a network error,
                    // or the body is empty.
                    if (status != 200 || reply->error() != QNetworkReply::NoError ||
                        reply->readAll().isEmpty())
                        failures
                            << QStringLiteral("%1 %2 %3").arg(path).arg(status).arg(reply->errorString());
                    ++done;
                    // deleteLater postpones deletion until control is back in the event loop,
                    // because the reply is still emitting finished.
                    reply->deleteLater();
                    next(nam, client, left - 1);
                });
        };
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<QNetworkAccessManager>());
            next(clients.back().get(), i, kEach);
        }
        // Waits up to 120 s for all 1000 replies; only the first five failures are printed.
        QTRY_COMPARE_WITH_TIMEOUT(done, kClients * kEach, 120000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(HttpTest)
#include "tst_http.moc"
