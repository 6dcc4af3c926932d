// The media relay the video player streams through: what the media host answers comes
// through (ranges included), a redirect is followed within its origin only, and the
// relay serves no address it was not given.
#include "services/video/media_relay.h"
#include "video_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

namespace {
// A 16-byte pattern repeated 200 times gives a 3200-byte body that is compared whole.
const QByteArray kVideo = QByteArray("\x1a\x45\xdf\xa3 webm bytes ", 16).repeated(200);

// Holds the parts of a relay reply that the tests check. Status 0 with empty fields means the
// reply never finished.
struct Fetched
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentRange;
};

// What a player gets from `url`. The client follows redirects to anywhere, as the
// player's own HTTP stack does.
Fetched fetch(const QUrl &url, const QByteArray &range = {})
{
    QNetworkAccessManager client;
    QNetworkRequest request(url);
    // A range is sent only when given, so an empty argument asks for the whole file.
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // The reply is owned here and freed when fetch returns, before the client declared above it.
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    // On timeout the default Fetched comes back, so the caller's status check fails with 0.
    if (!waitUntil([&] { return reply->isFinished(); }))
        return {};
    // A missing status attribute converts to 0.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Content-Type"), reply->rawHeader("Content-Range")};
}
} // namespace

class MediaRelayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // For each path, the status expected from the relay and whether the body must be the whole
    // video.
    void followsRedirectsWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("body");
        QTest::newRow("the file itself") << "/media/v.webm" << 200 << true;
        QTest::newRow("redirect within the host") << "/media/moved.webm" << 200 << true;
        // A redirect leaving the origin must give 502, and the other server must not be asked.
        QTest::newRow("redirect to another host") << "/media/away.webm" << 502 << false;
        // The upstream 404 comes through unchanged.
        QTest::newRow("missing upstream") << "/media/gone.webm" << 404 << false;
    }
    void followsRedirectsWithinTheOrigin()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, body);
        VideoFixture f;
        // A second server: any request that reaches it shows the relay followed a redirect off its
        // origin.
        FakeBackend other;
        FakeReply video = FakeReply::text(kVideo);
        video.headers = {{"Content-Type", "video/webm"}};
        other.setDefault("GET", QStringLiteral("/beacon.webm"), video);
        f.backend.setDefault("GET", QStringLiteral("/media/v.webm"), video);
        // A relative Location resolves against the same host and port.
        f.backend.setDefault("GET", QStringLiteral("/media/moved.webm"),
                             FakeReply{.status = 302, .headers = {{"Location", "/media/v.webm"}}});
        // The other server's port makes it another origin, one that can be reached.
        const QByteArray away = (other.url() + QStringLiteral("/beacon.webm")).toLatin1();
        f.backend.setDefault("GET", QStringLiteral("/media/away.webm"),
                             FakeReply{.status = 302, .headers = {{"Location", away}}});
        f.backend.setDefault("GET", QStringLiteral("/media/gone.webm"), FakeReply::text("gone", 404));

        // The relay maps the media address to one on the loopback host; it must give one for this
        // backend.
        const std::optional<QUrl> local = MediaRelay::instance().localAddress(QUrl(f.backend.url() + path));
        QVERIFY(local);
        QCOMPARE(local->host(), QStringLiteral("127.0.0.1"));
        const Fetched got = fetch(*local);
        QCOMPARE(got.status, status);
        // For the failing rows the body only has to differ from the video.
        QCOMPARE(got.body == kVideo, body);
        if (body)
            QCOMPARE(got.contentType, QByteArray("video/webm"));
        // Checked on every row, not only on the redirect that leaves the origin.
        QVERIFY(other.requests().isEmpty());
    }

    // Seeking: the player's range goes to the media host and its partial answer comes back.
    void rangesPassThrough()
    {
        VideoFixture f;
        // A 206 carrying bytes 100 to the end: for 3200 bytes its Content-Range reads "bytes
        // 100-3199/3200".
        FakeReply part{.status = 206,
                       .body = kVideo.mid(100),
                       .headers = {{"Content-Type", "video/webm"},
                                   {"Content-Range", "bytes 100-" + QByteArray::number(kVideo.size() - 1) + '/' +
                                                         QByteArray::number(kVideo.size())}}};
        f.backend.setDefault("GET", QStringLiteral("/media/v.webm"), part);
        const std::optional<QUrl> local =
            MediaRelay::instance().localAddress(QUrl(f.backend.url() + QStringLiteral("/media/v.webm")));
        QVERIFY(local);
        // An open range starting at offset 100.
        const Fetched got = fetch(*local, "bytes=100-");
        QCOMPARE(got.status, 206);
        QCOMPARE(got.body, kVideo.mid(100));
        // Only the start of the range is checked.
        QVERIFY(got.contentRange.startsWith("bytes 100-"));
        // The host must see the player's Range header unchanged.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/media/v.webm")).value(0).header("Range"),
                 QByteArray("bytes=100-"));
    }

    // Far more than the relay holds at once comes through whole, in order.
    void largeFileComesWhole()
    {
        VideoFixture f;
        QByteArray big;
        // Counts joined by commas until at least 6 MiB, so a lost, doubled or reordered chunk
        // changes the bytes.
        for (int i = 0; big.size() < 6 * 1024 * 1024; ++i)
            big += QByteArray::number(i) + ',';
        f.backend.setDefault("GET", QStringLiteral("/media/big.webm"), FakeReply::text(big));
        const std::optional<QUrl> local =
            MediaRelay::instance().localAddress(QUrl(f.backend.url() + QStringLiteral("/media/big.webm")));
        QVERIFY(local);
        const Fetched got = fetch(*local);
        QCOMPARE(got.status, 200);
        QVERIFY(got.body == big);
    }

    // Only addresses it was given, by the app's transport rules, and only for reading.
    void servesOnlyWhatItWasGiven()
    {
        VideoFixture f;
        f.backend.setDefault("GET", QStringLiteral("/media/v.webm"), FakeReply::text(kVideo));
        MediaRelay &relay = MediaRelay::instance();
        const QUrl address(f.backend.url() + QStringLiteral("/media/v.webm"));
        const std::optional<QUrl> local = relay.localAddress(address);
        QVERIFY(local);
        // Asking twice for the same address gives the same local address.
        QCOMPARE(relay.localAddress(address), local);
        // Neither this outside address nor an ftp one gets a local address.
        QVERIFY(!relay.localAddress(QUrl(QStringLiteral("http://media.example.com/v.webm"))));
        QVERIFY(!relay.localAddress(QUrl(QStringLiteral("ftp://127.0.0.1/v.webm"))));

        // A path the relay never handed out, on its own host and port, must answer 404.
        QUrl guessed = *local;
        guessed.setPath(QStringLiteral("/00000000000000000000000000000000/v.webm"));
        QCOMPARE(fetch(guessed).status, 404);

        // The request is written by hand on a raw socket so the relay's answer to a POST is read
        // as sent.
        QTcpSocket post;
        post.connectToHost(local->host(), quint16(local->port()));
        QVERIFY(post.waitForConnected(5000));
        post.write("POST " + local->path().toLatin1() + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
        // Waits for any reply bytes, or for the relay to close the connection.
        QVERIFY(waitUntil([&] { return post.bytesAvailable() > 0 || post.state() != QAbstractSocket::ConnectedState; }));
        // A POST is refused with 405.
        QVERIFY(post.readAll().startsWith("HTTP/1.1 405"));
        // And the refused POST never reaches the media host.
        QVERIFY(f.backend.requestsTo(QStringLiteral("/media/v.webm")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(MediaRelayTest)
#include "test_media_relay.moc"
