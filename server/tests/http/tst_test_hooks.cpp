/*
 * Tests the server's hooks under /__test/, which let a test force a status on a path, cut an
 * answer, reset them, and reach the clock and a setting. One shared server built with the hooks
 * serves most checks; init() posts /__test/reset before every test function and every data row, so
 * a status forced by one row is gone before the next. A second, plain server checks that without
 * the option each hook answers exactly like an unknown path. Requests that need full control over
 * headers, or must see a closed or half-sent answer, go over a raw socket instead of the HTTP
 * client.
 */
#include "support/raw_socket.h"
#include "support/server_fixture.h"

#include <QtTest>

// The fault injection under /__test/: absent unless asked for, closed to web
// pages, and the cut answer that the app's tests lose on purpose.
class TestHooksTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s; // with the hooks
    // Raised before each use, so every data row of the cut test signs up a new address (cut1@…,
    // cut2@…) with a fresh balance.
    int m_users = 0;

    // The chart request body, sent once through the cut route and once more in full afterwards.
    static QJsonObject birth()
    {
        return {{QStringLiteral("name"), QStringLiteral("Lin")},
                {QStringLiteral("birth_date"), QStringLiteral("1990-03-07")},
                {QStringLiteral("birth_time"), QStringLiteral("08:05")},
                {QStringLiteral("sex"), 0},
                {QStringLiteral("language"), QStringLiteral("en")},
                {QStringLiteral("world"), 1}};
    }

private slots:
    // A single server serves every test function, so hook state carries over between them unless
    // init() clears it.
    void initTestCase() { s = std::make_unique<TestServer>(); }
    // Without this, a row that forced /api/ping to 503 would make the next row's ping check fail.
    void init() { s->control(QStringLiteral("/__test/reset"), {}); }

    void withoutTheOptionTheHooksAreUnknownPaths()
    {
        // Only generateMedia is set, so every other option, the hooks included, keeps its default.
        TestServer plain(ServerOptions{.generateMedia = false});
        // The exact 404 body for a path nothing serves; each hook must answer byte for byte the
        // same.
        const QByteArray unknown = plain.http().get(QStringLiteral("/api/nothing/here")).body;
        const QJsonObject force{{QStringLiteral("path"), QStringLiteral("/api/ping")},
                                {QStringLiteral("status"), 503}};
        for (const QString &path : {QStringLiteral("/__test/force"), QStringLiteral("/__test/reset"),
                                    QStringLiteral("/__test/clock"), QStringLiteral("/__test/setting")}) {
            // The force body is posted to every hook path, so that if any hook were live the ping
            // check below would see 503.
            const HttpResult r = plain.http().post(path, force);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.body, unknown);
        }
        QCOMPARE(plain.http().get(QStringLiteral("/__test/clock")).status, 404);
        QCOMPARE(plain.http().get(QStringLiteral("/api/ping")).status, 200); // nothing was forced
    }

    void hooksTakeJsonFromThisOriginOnly_data()
    {
        QTest::addColumn<QByteArray>("contentType"); // empty: none
        QTest::addColumn<QString>("origin");         // empty: none; "own": the server's origin
        QTest::addColumn<int>("status");
        QTest::newRow("JSON, no origin") << QByteArray("application/json") << QString() << 200;
        // The media type is matched without regard to case, and a charset parameter after it is
        // accepted.
        QTest::newRow("JSON with charset")
            << QByteArray("Application/JSON; charset=utf-8") << QString() << 200;
        // "own" is swapped for the server's base address when the request is built, so this row
        // sends a real same-origin header.
        QTest::newRow("JSON from the server's own origin") << QByteArray("application/json") << "own" << 200;
        QTest::newRow("text/plain") << QByteArray("text/plain") << QString() << 415;
        QTest::newRow("form") << QByteArray("application/x-www-form-urlencoded") << QString() << 415;
        QTest::newRow("no content type") << QByteArray() << QString() << 415;
        QTest::newRow("JSON from a foreign page")
            << QByteArray("application/json") << "http://evil.example" << 403;
        // The same host on another port counts as a foreign origin and is refused.
        QTest::newRow("JSON from another port")
            << QByteArray("application/json") << "http://127.0.0.1:1" << 403;
        // The literal origin "null" is refused like any foreign one.
        QTest::newRow("JSON from a sandboxed page") << QByteArray("application/json") << "null" << 403;
    }
    void hooksTakeJsonFromThisOriginOnly()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, origin);
        QFETCH(int, status);
        // Accepting this body makes /api/ping answer 503, which the last check uses to see whether
        // the call took effect.
        const QByteArray body = R"({"path":"/api/ping","status":503})";
        // Built by hand so Content-Type and Origin can be left out or set to anything;
        // Content-Length comes from the body's real size.
        QByteArray request = "POST /__test/force HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n";
        if (!contentType.isEmpty())
            request += "Content-Type: " + contentType + "\r\n";
        if (!origin.isEmpty())
            request += "Origin: " + (origin == QLatin1String("own") ? s->base() : origin).toLatin1() + "\r\n";
        // Headers end with an empty line, after which the JSON body follows.
        const RawExchange r = rawExchange(s->server().port(), request + "\r\n" + body, 300);
        // Only the status code on the first line is checked; the full reply is printed if it
        // fails.
        QVERIFY2(r.received.startsWith("HTTP/1.1 " + QByteArray::number(status)), r.received.constData());
        // Only an accepted call has an effect.
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, status == 200 ? 503 : 200);
    }

    // The route does its work (charges and stores the chart), then the answer is lost.
    void cutAnswersAreLostAfterTheWork_data()
    {
        // "close" drops the connection without sending anything, "truncate" sends the head and
        // only half the body.
        QTest::addColumn<QString>("mode");
        QTest::newRow("close") << "close";
        QTest::newRow("truncate") << "truncate";
    }
    void cutAnswersAreLostAfterTheWork()
    {
        QFETCH(QString, mode);
        // The new user starts with 25 credits; the balance checks below show that each chart costs
        // 10.
        const QString session = s->newUserSession(QStringLiteral("cut%1@example.com").arg(++m_users), 25);
        // The cut is limited to POST on the chart route; other methods and paths stay untouched.
        QCOMPARE(s->control(QStringLiteral("/__test/cut"),
                            {{QStringLiteral("path"), QStringLiteral("/api/bazi/analysis")},
                             {QStringLiteral("method"), QStringLiteral("POST")},
                             {QStringLiteral("mode"), mode}})
                     .status,
                 200);
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200); // other paths are answered

        // Compact JSON, so the Content-Length written below matches the bytes actually sent.
        const QByteArray body = QJsonDocument(birth()).toJson(QJsonDocument::Compact);
        // A raw socket shows exactly what arrived before the server closed, which a normal client
        // would report only as an error.
        const RawExchange lost =
            rawExchange(s->server().port(),
                        "POST /api/bazi/analysis HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "X-API-TOKEN: " +
                            session.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                            "\r\n\r\n" + body);
        // In both modes the server ends the connection itself.
        QVERIFY(lost.closedByServer);
        if (mode == QLatin1String("close")) {
            // In close mode not even a status line may arrive.
            QVERIFY2(lost.received.isEmpty(), lost.received.constData());
        } else {
            // In truncate mode the status line and headers arrive in full and say 200.
            QVERIFY2(lost.received.startsWith("HTTP/1.1 200"), lost.received.constData());
            // The body starts 4 bytes after this index, past the blank line.
            const qsizetype headEnd = lost.received.indexOf("\r\n\r\n");
            // 16 is the length of "Content-Length: "; the header is searched with this exact
            // spelling.
            const qsizetype at = lost.received.indexOf("Content-Length: ") + 16;
            const qint64 length = lost.received.mid(at, lost.received.indexOf("\r\n", at) - at).toLongLong();
            QVERIFY(length > 0);
            // Exactly half the promised body, rounded down, must have arrived: with Content-Length
            // 300 and the blank line at index 120, the reply is 124 + 150 = 274 bytes.
            QCOMPARE(lost.received.size() - headEnd - 4, length / 2);
        }
        QCOMPARE(s->credits(session), 15); // charged once
        // The count was one: the next chart is answered in full.
        const HttpResult next =
            s->http().post(QStringLiteral("/api/bazi/analysis"), birth(), TestServer::session(session));
        // The same request now gets a complete answer.
        QCOMPARE(next.status, 200);
        // 15 minus a second charge of 10, so the full answer was charged as usual.
        QCOMPARE(s->credits(session), 5);
    }
};

QTEST_MAIN(TestHooksTest)
#include "tst_test_hooks.moc"
