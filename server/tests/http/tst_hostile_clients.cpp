#include "support/process_memory.h"
#include "support/raw_socket.h"
#include "support/server_fixture.h"

#include <QDir>
#include <QTcpSocket>
#include <QtTest>

// Clients that try to make the server hold memory or connections: pipelined
// requests never read, bodies trickled byte by byte, more connections than
// the server serves. Memory is the resident size of this process (server and
// test clients), read from /proc/self/statm.
class HostileClientsTest : public QObject
{
    Q_OBJECT

    static constexpr qint64 kVideoBytes = 350 * 1000; // as large as the biggest generated video

    static std::unique_ptr<TestServer> server(ServerOptions options)
    {
        options.generateMedia = false;
        return std::make_unique<TestServer>(options);
    }

    static QByteArray video()
    {
        QByteArray bytes(kVideoBytes, Qt::Uninitialized);
        for (qint64 i = 0; i < kVideoBytes; ++i)
            bytes[i] = char(i * 7 % 251);
        return bytes;
    }

    static bool putVideo(const TestServer &s, const QByteArray &bytes)
    {
        const QString folder = s.dataDir() + QStringLiteral("/media/videos");
        QFile file(folder + QStringLiteral("/clip.webm"));
        return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A client connection from `local` (a loopback address) to the server.
    static std::unique_ptr<QTcpSocket> connectFrom(quint16 port, const QString &local = {})
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!local.isEmpty())
            socket->bind(QHostAddress(local));
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->waitForConnected(5000);
        return socket;
    }

private slots:
    // 400 pipelined GETs of a video on a connection whose client never reads:
    // the server answers a few, then stops reading that connection's
    // requests, and streams the video as the client takes it. Unbounded, each
    // request queued a whole copy of the video (137 MB for one connection).
    void pipelinedMediaRequestsOfAClientThatNeverReads_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("requests");
        QTest::newRow("one connection, 400 requests") << 1 << 400;
        QTest::newRow("five connections, 400 requests each") << 5 << 400;
    }
    void pipelinedMediaRequestsOfAClientThatNeverReads()
    {
        QFETCH(int, connections);
        QFETCH(int, requests);
        if (residentBytes() < 0)
            QSKIP("no /proc/self/statm here");
        const auto s = server({});
        const QByteArray clip = video();
        QVERIFY(putVideo(*s, clip));
        QByteArray pipeline;
        for (int i = 0; i < requests; ++i)
            pipeline += "GET /media/videos/clip.webm HTTP/1.1\r\nHost: x\r\n\r\n";

        const qint64 before = residentBytes();
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < connections; ++i) {
            clients.push_back(connectFrom(s->server().port()));
            QTcpSocket &client = *clients.back();
            QVERIFY(client.state() == QAbstractSocket::ConnectedState);
            // No reading past 4 KiB: once the system's buffers are full, what the
            // server sends piles up on its side.
            client.setReadBufferSize(4096);
            client.write(pipeline);
        }
        for (const auto &client : clients)
            QTRY_VERIFY(client->bytesToWrite() == 0 && client->bytesAvailable() > 0);
        // A second in which the server may read on and queue whatever it likes.
        const qint64 peak = peakResidentBytesUntil([] { return false; }, 1000);
        const qint64 limit = 16 * kMiB;
        qInfo("grew by %lld MiB (limit %lld MiB)", (peak - before) / kMiB, limit / kMiB);
        QVERIFY2(peak - before < limit, qPrintable(QStringLiteral("grew by %1 MiB, limit %2 MiB")
                                                       .arg((peak - before) / kMiB)
                                                       .arg(limit / kMiB)));
        // It took the first request or two of each connection and left the rest unread.
        QVERIFY2(s->server().answersOwed() <= 2 * connections,
                 qPrintable(QString::number(s->server().answersOwed())));

        // Once the client reads, every answer arrives, whole and in order.
        QTcpSocket &reader = *clients.front();
        QByteArray received = reader.readAll();
        connect(&reader, &QTcpSocket::readyRead, &reader, [&] { received += reader.readAll(); });
        reader.setReadBufferSize(0);
        QTRY_VERIFY(received.contains("\r\n\r\n"));
        const qint64 expected = requests * (received.indexOf("\r\n\r\n") + 4 + clip.size());
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= expected, 60000);
        QCOMPARE(received.size(), expected);
        const QList<RawResponse> answers = splitResponses(received);
        QCOMPARE(answers.size(), requests);
        for (const RawResponse &answer : answers) {
            QCOMPARE(answer.status, 200);
            QVERIFY(answer.body == clip);
        }
    }

    // A client that never reads is not held on to: once its answers stop
    // moving for the idle time (half a second here), its connection is dropped.
    void aClientThatNeverReadsIsDropped()
    {
        const auto s = server({.idleTimeoutMs = 500});
        QVERIFY(putVideo(*s, video()));
        const auto client = connectFrom(s->server().port());
        client->setReadBufferSize(4096);
        QByteArray pipeline;
        for (int i = 0; i < 400; ++i)
            pipeline += "GET /media/videos/clip.webm HTTP/1.1\r\nHost: x\r\n\r\n";
        client->write(pipeline);
        QTRY_COMPARE_WITH_TIMEOUT(s->server().openConnections(), 0, 20000);
    }

    // 200 connections each send a body of 1 MiB - 64 bytes and then one byte
    // every 200 ms. Bodies have an overall deadline (1.5 s here) and all
    // unfinished bodies together a cap (16 MiB), so the server holds at most
    // about three times that (the socket's buffer in blocks, the parser's
    // copy), and gives it back once the connections close.
    // Unbounded, they took 413 MB and kept it after closing.
    void trickledBodiesAreCutOffAndTheirMemoryReturns()
    {
        if (residentBytes() < 0)
            QSKIP("no /proc/self/statm here");
        const auto s = server({.bodyTimeoutMs = 1500});
        constexpr int kClients = 200;
        constexpr qint64 kBody = 1024 * 1024;
        const QByteArray head =
            "POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            QByteArray::number(kBody) + "\r\n\r\n";
        const QByteArray piece(16 * 1024, 'a');

        const qint64 before = residentBytes();
        struct Client
        {
            std::unique_ptr<QTcpSocket> socket;
            qint64 sent = 0;
            QByteArray received;
            bool closed = false;
        };
        std::vector<Client> clients(kClients);
        int closed = 0;
        for (Client &c : clients) {
            c.socket = std::make_unique<QTcpSocket>();
            QTcpSocket *socket = c.socket.get();
            // The body goes out as the connection drains, up to 64 bytes short.
            auto more = [&c, socket, &piece] {
                while (!c.closed && c.sent < kBody - 64 && socket->bytesToWrite() < 4 * piece.size()) {
                    const qint64 n = std::min<qint64>(piece.size(), kBody - 64 - c.sent);
                    socket->write(piece.constData(), n);
                    c.sent += n;
                }
            };
            connect(socket, &QTcpSocket::connected, socket, [socket, &head, more] {
                socket->write(head);
                more();
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            connect(socket, &QTcpSocket::readyRead, socket,
                    [&c, socket] { c.received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, [&c, &closed, socket] {
                c.received += socket->readAll();
                c.closed = true;
                ++closed;
            });
            socket->connectToHost(QStringLiteral("127.0.0.1"), s->server().port());
        }
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &trickle, [&clients] {
            for (Client &c : clients) {
                if (!c.closed && c.sent == kBody - 64 && c.socket->bytesToWrite() == 0)
                    c.socket->write("a", 1);
            }
        });
        trickle.start(200);

        const qint64 peak = peakResidentBytesUntil([&] { return closed == kClients; }, 30000);
        trickle.stop();
        QCOMPARE(closed, kClients);
        const qint64 limit = 3 * 16 * kMiB + 64 * kMiB;
        qInfo("grew by %lld MiB (limit %lld MiB)", (peak - before) / kMiB, limit / kMiB);
        QVERIFY2(peak - before < limit, qPrintable(QStringLiteral("grew by %1 MiB, limit %2 MiB")
                                                       .arg((peak - before) / kMiB)
                                                       .arg(limit / kMiB)));
        int timedOut = 0;
        for (const Client &c : clients) {
            QVERIFY2(c.received.startsWith("HTTP/1.1 408") || c.received.startsWith("HTTP/1.1 503"),
                     c.received.left(100).constData());
            timedOut += c.received.startsWith("HTTP/1.1 408");
        }
        QVERIFY(timedOut > 0);

        clients.clear();
        QTRY_COMPARE(s->server().openConnections(), 0);
        QCOMPARE(s->server().bodyBytesInFlight(), 0);
        const qint64 slack = 32 * kMiB;
        QTRY_VERIFY2_WITH_TIMEOUT(
            residentBytes() - before < slack,
            qPrintable(QStringLiteral("still %1 MiB above the start").arg((residentBytes() - before) / kMiB)),
            10000);
    }

    // Connections past the caps are answered 503 and closed; a place that
    // frees up is taken again. 127.0.0.2 is a second client address.
    void connectionsPastTheCapsAreTurnedAway_data()
    {
        QTest::addColumn<int>("inAll");
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<QString>("lastFrom");  // the connection past the cap
        QTest::addColumn<QString>("otherFrom"); // one still taken after it
        QTest::newRow("per address: another address still gets in")
            << 10 << 3 << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.2");
        QTest::newRow("in all: no address gets in") << 3 << 10 << QStringLiteral("127.0.0.2") << QString();
    }
    void connectionsPastTheCapsAreTurnedAway()
    {
        QFETCH(int, inAll);
        QFETCH(int, perAddress);
        QFETCH(QString, lastFrom);
        QFETCH(QString, otherFrom);
        if (!QTcpSocket().bind(QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("127.0.0.2 is not a loopback address here");
        const auto s = server({.maxConnections = inAll, .maxConnectionsPerAddress = perAddress});
        const quint16 port = s->server().port();
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i)
            held.push_back(connectFrom(port, QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(s->server().openConnections(), 3);

        const auto last = connectFrom(port, lastFrom);
        QByteArray refusal;
        connect(last.get(), &QTcpSocket::readyRead, last.get(), [&] { refusal += last->readAll(); });
        last->write("GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY(last->state() == QAbstractSocket::UnconnectedState);
        QVERIFY2(refusal.startsWith("HTTP/1.1 503"), refusal.constData());
        std::unique_ptr<QTcpSocket> other;
        if (!otherFrom.isEmpty()) {
            other = connectFrom(port, otherFrom);
            other->write("GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n");
            QTRY_VERIFY(other->bytesAvailable() > 0);
            QVERIFY(other->readAll().startsWith("HTTP/1.1 200"));
        }

        held.pop_back();
        QTRY_COMPARE(s->server().openConnections(), otherFrom.isEmpty() ? 2 : 3);
        const auto again = connectFrom(port, lastFrom);
        again->write("GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY(again->bytesAvailable() > 0);
        QVERIFY(again->readAll().startsWith("HTTP/1.1 200"));
    }
};

QTEST_MAIN(HostileClientsTest)
#include "tst_hostile_clients.moc"
