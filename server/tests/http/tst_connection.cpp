/*
 * Tests the HTTP layer below the routes by writing raw bytes on a socket to a server with a 64 KiB
 * body limit and 500 ms head and idle time-outs. edgeCasesAreAnsweredAndClosed feeds each data row
 * through rawExchange. It checks how the reply starts, that the server closed the connection, and
 * that a normal ping still works afterwards. chatRequestHead builds an authorised chat POST head
 * around one framing header, for the rows and the upload that need a body to reach a route. The
 * last slot streams a very large chunked upload and checks that it is refused long before it is
 * all sent.
 */
#include "support/raw_socket.h"
#include "support/server_fixture.h"

#include <QtTest>

// What arrives on a connection before any route sees it: request framing,
// size limits and time-outs, as a careful HTTP server handles them.
class ConnectionTest : public QObject
{
    Q_OBJECT

    static constexpr qint64 kBodyLimit = 64 * 1024;
    // Short time-outs, so that no test waits seconds for them.
    static constexpr int kTimeoutMs = 500;
    std::unique_ptr<TestServer> s;

    static QByteArray chatRequestHead(const QByteArray &framing)
    {
        // The extra CRLF after the framing header ends the head, so the body follows directly.
        return "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "Authorization: Bearer " +
               TestServer::chatKey.toLatin1() + "\r\n" + framing + "\r\n";
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<TestServer>(ServerOptions{.generateMedia = false,
                                                       .bodyLimit = kBodyLimit,
                                                       .headTimeoutMs = kTimeoutMs,
                                                       .idleTimeoutMs = kTimeoutMs});
    }

    // Every row ends with the server closing the connection; `answer` is how
    // its reply starts (empty: no reply at all).
    void edgeCasesAreAnsweredAndClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray ping = "GET /api/ping HTTP/1.1\r\nHost: x\r\n";
        const QByteArray post = "POST /api/ping HTTP/1.1\r\nHost: x\r\n";
        const QByteArray chat = R"({"model":"lite","messages":[{"role":"user","content":"hi"}]})";

        // One 70000-byte header line pushes the head past 65536 bytes and must be refused with
        // 431.
        QTest::newRow("head over 64 KiB in one write")
            << ping + "X-Big: " + QByteArray(70000, 'a') + "\r\n\r\n"
            << QByteArray("HTTP/1.1 431");
        // The ping head is 33 bytes, and "X-Big: " (7) plus the closing CRLFs (4) make the 11, so
        // the whole head is exactly 65536 bytes and must still be read.
        QTest::newRow("head just under the limit is read")
            << ping + "X-Big: " + QByteArray(64 * 1024 - ping.size() - 11, 'a') + "\r\n\r\n"
            << QByteArray("HTTP/1.1 200");
        QTest::newRow("not HTTP, no line break") << QByteArray("hello") << QByteArray("HTTP/1.1 400");
        // Binary bytes at the very start of the connection get a 400 answer rather than a wait.
        QTest::newRow("TLS hello on plain HTTP")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << QByteArray("HTTP/1.1 400");
        // 9000 bytes with no line break are refused with 400 without waiting for the rest.
        QTest::newRow("request line past 8 KiB without a break")
            << "GET /" + QByteArray(9000, 'a') << QByteArray("HTTP/1.1 400");
        QTest::newRow("lower-case method")
            << QByteArray("get / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("header without a colon") << ping + "Just words\r\n\r\n" << QByteArray("HTTP/1.1 400");
        QTest::newRow("header name with a blank") << ping + "Bad Header: x\r\n\r\n"
                                                  << QByteArray("HTTP/1.1 400");
        QTest::newRow("control character in a value") << ping + "X-A: a\x01b\r\n\r\n"
                                                      << QByteArray("HTTP/1.1 400");
        // Ambiguous framing is refused: a length together with chunked, repeated lengths even when
        // equal, and a signed length.
        QTest::newRow("length and chunked")
            << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
            << QByteArray("HTTP/1.1 400");
        QTest::newRow("two equal lengths")
            << post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << QByteArray("HTTP/1.1 400");
        QTest::newRow("two different lengths")
            << post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x" << QByteArray("HTTP/1.1 400");
        QTest::newRow("signed length") << post + "Content-Length: +2\r\n\r\n{}" << QByteArray("HTTP/1.1 400");
        // An unknown transfer coding gets 501, not 400.
        QTest::newRow("unknown transfer coding") << post + "Transfer-Encoding: gzip\r\n\r\n"
                                                 << QByteArray("HTTP/1.1 501");
        QTest::newRow("chunk size not hex") << post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                            << QByteArray("HTTP/1.1 400");
        QTest::newRow("trailer after the last chunk")
            << post + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n\r\n"
            << QByteArray("HTTP/1.1 400");
        // Size 2 covers "{}", but "xx" then stands where the chunk's CRLF must be.
        QTest::newRow("chunk without its CRLF")
            << post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n"
            << QByteArray("HTTP/1.1 400");
        // kBodyLimit + 1 is 65537, hex "10001"; the size line alone must bring the 413, before any
        // chunk data is sent.
        QTest::newRow("one chunk over the limit, refused on its size line")
            << post + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(kBodyLimit + 1, 16) + "\r\n"
            << QByteArray("HTTP/1.1 413");
        // These rows wait out the 500 ms time-outs: a head with no blank line and a body with 3 of
        // 10 bytes get 408, silence gets no reply, and a completed ping is answered and then
        // closed when idle.
        QTest::newRow("head incomplete at the time-out") << ping << QByteArray("HTTP/1.1 408");
        QTest::newRow("body stalls") << post + "Content-Length: 10\r\n\r\nabc" << QByteArray("HTTP/1.1 408");
        QTest::newRow("connection that says nothing") << QByteArray() << QByteArray();
        QTest::newRow("idle after an answer") << ping + "\r\n" << QByteArray("HTTP/1.1 200");
        // A stray leading LF before the request line, and lines ended by LF alone, are both
        // accepted.
        QTest::newRow("lines ending in LF alone are read")
            << QByteArray("\nGET /api/ping HTTP/1.1\nHost: x\n\n") << QByteArray("HTTP/1.1 200");
        // "a" is hex for 10, matching chat.left(10), and ";note=1" is an extension to be ignored;
        // the remainder follows as a second chunk with its own hex size.
        QTest::newRow("chunked body with an extension is read")
            << chatRequestHead("Transfer-Encoding: chunked\r\n") + "a;note=1\r\n" + chat.left(10) + "\r\n" +
                   QByteArray::number(chat.size() - 10, 16) + "\r\n" + chat.mid(10) + "\r\n0\r\n\r\n"
            << QByteArray("HTTP/1.1 200");
    }
    void edgeCasesAreAnsweredAndClosed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        const RawExchange r = rawExchange(s->server().port(), bytes);
        // Up to 200 bytes of the reply are shown as the failure message.
        QVERIFY2(r.closedByServer, r.received.left(200).constData());
        if (answer.isEmpty())
            QVERIFY2(r.received.isEmpty(), r.received.left(200).constData());
        else
            QVERIFY2(r.received.startsWith(answer), r.received.left(200).constData());
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200); // and the server carries on
    }

    // The body is counted as it arrives: the answer comes while the client
    // still has most of its upload to send, so the server never holds it.
    void chunkedUploadOverTheLimitIsRefusedAsItArrives()
    {
        // Each piece is one 16384-byte chunk with size line "4000"; rawUpload repeats it up to 125
        // MiB in total.
        const QByteArray data(kBodyLimit / 4, 'a');
        const QByteArray piece = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        const qint64 total = 2000 * kBodyLimit; // 125 MiB
        const RawUpload r =
            rawUpload(s->server().port(), chatRequestHead("Transfer-Encoding: chunked\r\n"), piece, total);
        QVERIFY2(r.received.startsWith("HTTP/1.1 413"), r.received.left(200).constData());
        QVERIFY(r.closedByServer);
        // The server must stop the upload well before the client finishes: the client must have
        // sent less than 12.5 MiB, a tenth of the total.
        QVERIFY2(r.sent < total / 10, qPrintable(QString::number(r.sent)));
    }
};

QTEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
