/*
 * Tests the avatar cache and the views' image loading against a fake HTTP backend. Each test gets
 * a fresh FakeBackend, a TestContext aimed at it and a logger writing under the context's
 * directory. Cleanup tears these down in reverse order and empties the avatar cache, so no cached
 * file carries over from one data row to the next. initTestCase points XDG_CACHE_HOME into a
 * temporary directory before anything asks for the cache path, so every cached file lands in the
 * test's own tree. The cases check the returned path, how many requests the backend saw and with
 * which headers, the files on disk, and whether the log records an error.
 */
#include "main/cached_network_factory.h"
#include "support/fake_backend.h"
#include "utils/download_cap.h"
#include "support/test_context.h"
#include "utils/app_logger.h"
#include "utils/file_utils.h"
#include "widgets/account/avatar_address.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString readLog()
{
    // The logger is flushed first so that lines still buffered reach the file. If the file cannot
    // be opened the result is an empty string, and any "contains" check on it is then false.
    AppLogger::flush();
    QFile f(AppLogger::logFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The explicit length of 26 keeps the bytes after the embedded zero byte. Constructing from the
// literal alone would stop at that zero.
const QByteArray kImage("\xff\xd8\xff\xe0 not really a jpeg \x00\x01", 26);

} // namespace

class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // This must be set before the first query of the cache path. The check below fails the
        // whole run if the path did not follow it, so the test cannot write into the user's real
        // cache.
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        QVERIFY(FileUtils::getAvatarCachePath().startsWith(m_home.path()));
    }
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_context = std::make_unique<TestContext>(m_backend->url());
        // readLog reads this file, so the logger has to be started after the context it logs under
        // exists.
        AppLogger::init(m_context->dir.filePath("logs"));
    }
    void cleanup()
    {
        // The logger is reset before the context is dropped, because its log file lives under the
        // context's directory.
        AppLogger::resetForTests();
        m_context.reset();
        m_backend.reset();
        // Removes whatever this row cached, so the next row's empty-directory check starts from
        // nothing.
        FileUtils::clearAvatarCache();
    }

    void cacheAvatarImage_data()
    {
        QTest::addColumn<QString>("url"); // "{server}" stands for the fake backend
        // "logged" means the log contains "Error caching avatar". Plain 404 and 500 answers are
        // expected to fail quietly. Dropped connections, the size cap and refused addresses are
        // expected to be logged.
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<int>("requests"); // Qt retries a GET once when the connection drops
        QTest::newRow("200") << "{server}/media/avatar.jpg" << true << false << 1;
        QTest::newRow("404") << "{server}/media/missing.jpg" << false << false << 1;
        QTest::newRow("500") << "{server}/media/broken.jpg" << false << false << 1;
        QTest::newRow("connection dropped") << "{server}/media/drop.jpg" << false << true << 2;
        // cap.jpg is exactly avatarMaxBytes long and is kept, while huge.jpg is one byte longer
        // and refused, so the limit is inclusive.
        QTest::newRow("at the size cap") << "{server}/media/cap.jpg" << true << false << 1;
        QTest::newRow("over the size cap") << "{server}/media/huge.jpg" << false << true << 1;
        // The three refused addresses below expect zero requests, because the cache turns them
        // down before touching the network.
        QTest::newRow("file scheme") << "file:///etc/passwd" << false << true << 0;
        QTest::newRow("plain http off this computer") << "http://example.invalid/a.jpg" << false << true << 0;
        QTest::newRow("not an address") << "::not a url::" << false << true << 0;
        QTest::newRow("empty") << "" << false << true << 0;
    }
    void cacheAvatarImage()
    {
        QFETCH(QString, url);
        QFETCH(bool, cached);
        QFETCH(bool, logged);
        QFETCH(int, requests);
        // Routes are registered again for every row. missing.jpg is left unregistered, so the
        // "404" row relies on the backend's answer for an unknown path.
        m_backend->setDefault("GET", "/media/avatar.jpg", FakeReply::text(kImage));
        m_backend->setDefault("GET", "/media/broken.jpg", FakeReply::text("oops", 500));
        FakeReply drop;
        drop.dropConnection = true;
        m_backend->setDefault("GET", "/media/drop.jpg", drop);
        // Both bodies come from the cap. With a cap of 1000, cap.jpg would send 1000 'x' bytes and
        // huge.jpg 1001.
        const QByteArray cap(FileUtils::avatarMaxBytes, 'x');
        m_backend->setDefault("GET", "/media/cap.jpg", FakeReply::text(cap));
        m_backend->setDefault("GET", "/media/huge.jpg", FakeReply::text(cap + 'x'));

        // replace rewrites the fetched copy in place. waitFor runs the event loop until the
        // coroutine finishes.
        const auto path =
            QCoro::waitFor(FileUtils::cacheAvatarImage(url.replace("{server}", m_backend->url())));
        QCOMPARE(path.has_value(), cached);
        QCOMPARE(m_backend->requests().size(), requests);
        // Only the first request is inspected. Rows that sent nothing skip this, since first() on
        // an empty list is not allowed.
        if (requests)
            QVERIFY2(!m_backend->requests().first().hasHeader("Authorization") &&
                         !m_backend->requests().first().hasHeader("X-API-TOKEN"),
                     "the media host never sees a token");
        if (cached) {
            // The file name is "avatar_" followed by the context clock's milliseconds, so the fake
            // clock makes the path predictable. A clock at 1700 gives avatar_1700.jpg.
            const QString expected = QDir(FileUtils::getAvatarCachePath())
                                         .filePath(QString("avatar_%1.jpg").arg(m_context->clock.nowMs()));
            QCOMPARE(*path, expected);
            QFile f(*path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The cap row and the 200 row both reach this branch, so the request path decides
            // which body to expect.
            const QByteArray expectedBody = m_backend->requests().first().path == "/media/cap.jpg"
                                                ? QByteArray(FileUtils::avatarMaxBytes, 'x')
                                                : kImage;
            QVERIFY(f.readAll() == expectedBody);
        } else {
            // A failed download must leave no partial file in the cache directory.
            QVERIFY(QDir(FileUtils::getAvatarCachePath()).isEmpty());
        }
        QCOMPARE(readLog().contains("Error caching avatar"), logged);
    }

    // The avatar views load what the cache would fetch (plain http only from this
    // computer) and read anything that is not an address as a local file.
    void avatarViewAddress_data()
    {
        // "loaded" is the URL the views are expected to load; an empty QUrl means they load
        // nothing.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QUrl>("loaded");
        QTest::newRow("none") << "" << QUrl();
        QTest::newRow("https") << "https://media.example.com/a.jpg" << QUrl("https://media.example.com/a.jpg");
        QTest::newRow("plain http on this computer") << "http://127.0.0.1:8787/a.jpg"
                                                     << QUrl("http://127.0.0.1:8787/a.jpg");
        QTest::newRow("plain http off this computer") << "http://media.example.com/a.jpg" << QUrl();
        // An http address without a host is refused just like a remote one.
        QTest::newRow("http without a host") << "http:///a.jpg" << QUrl();
        // A bare path is read as a local file and turned into a file URL.
        QTest::newRow("cached file") << "/cache/avatars/avatar_1.jpg"
                                     << QUrl::fromLocalFile("/cache/avatars/avatar_1.jpg");
        QTest::newRow("file address") << "file:///cache/a.jpg" << QUrl("file:///cache/a.jpg");
    }
    void avatarViewAddress()
    {
        QFETCH(QString, value);
        QFETCH(QUrl, loaded);
        QCOMPARE(AvatarAddress::imageUrl(value), loaded);
        // "http" also matches https. For these inputs the view rule and the cache's
        // isAllowedAvatarAddress must agree: a non-empty loaded URL means the address is allowed.
        if (value.startsWith("http"))
            QCOMPARE(!loaded.isEmpty(), FileUtils::isAllowedAvatarAddress(QUrl(value)));
    }

    // The views' image downloads are capped too: an avatar address at the avatar cache's
    // cap, any other image at the general one.
    void viewImageDownloadsAreCapped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("asAvatar");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("avatar at the cap") << "/media/cap.jpg" << true << true;
        QTest::newRow("avatar over the cap") << "/media/huge.jpg" << true << false;
        // The wallpaper has the same over-cap size as huge.jpg but does not pass through
        // AvatarAddress. It loads only if the general cap is above avatarMaxBytes + 1.
        QTest::newRow("other image of the same size") << "/media/wallpaper.jpg" << false << true;
    }
    void viewImageDownloadsAreCapped()
    {
        QFETCH(QString, path);
        QFETCH(bool, asAvatar);
        QFETCH(bool, loaded);
        const QByteArray cap(FileUtils::avatarMaxBytes, 'x');
        m_backend->setDefault("GET", "/media/cap.jpg", FakeReply::text(cap));
        m_backend->setDefault("GET", "/media/huge.jpg", FakeReply::text(cap + 'x'));
        m_backend->setDefault("GET", "/media/wallpaper.jpg", FakeReply::text(cap + 'x'));
        QUrl url(m_backend->url() + path);
        // Passing the address through imageUrl is what marks the request for the avatar cap. The
        // final size check expects avatarMaxBytes bytes here and one more for the other image.
        if (asAvatar)
            url = AvatarAddress::imageUrl(url.toString());
        QVERIFY(url.isValid());

        CachedNetworkFactory factory;
        // The manager comes from the same factory the views use. It is created without a parent
        // and owned here.
        std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
        // Declared after the manager, so the reply is destroyed before the manager that made it.
        std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(url)));
        // QTRY_VERIFY keeps the event loop running until the reply finishes or the macro's timeout
        // passes.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error() == QNetworkReply::NoError, loaded);
        // DownloadCap marks a reply it cut off. This check tells the cap apart from any other
        // network error.
        QCOMPARE(DownloadCap::wasCapped(reply.get()), !loaded);
        if (loaded)
            QCOMPARE(reply->readAll().size(), FileUtils::avatarMaxBytes + (asAvatar ? 0 : 1));
    }

    // A picture the views load, and the avatar the cache fetches, follow a redirect only
    // within their own host, like the app's own requests; a redirect kept in the disk
    // cache is held to the same rule.
    void viewImagesFollowRedirectsWithinTheirHost_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host: followed") << false;
        QTest::newRow("other host: never asked") << true;
    }
    void viewImagesFollowRedirectsWithinTheirHost()
    {
        QFETCH(bool, otherHost);
        FakeBackend other;
        // The same JPEG body with a Content-Type header is served both at the other host and at
        // the redirect's same-host target.
        const FakeReply image{.body = kImage, .headers = {{"Content-Type", "image/jpeg"}}};
        other.setDefault("GET", "/beacon.jpg", image);
        m_backend->setDefault("GET", "/media/real.jpg", image);
        // The other server's port makes it another origin, one that can be reached.
        const QByteArray target = otherHost ? (other.url() + QStringLiteral("/beacon.jpg")).toLatin1()
                                            : QByteArray("/media/real.jpg");
        // max-age lets the disk cache store the 302 itself, so the second round can answer from
        // the stored redirect.
        m_backend->setDefault("GET", "/media/moved.jpg",
                              FakeReply{.status = 302,
                                        .headers = {{"Location", target}, {"Cache-Control", "max-age=3600"}}});

        CachedNetworkFactory factory;
        std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
        // The first round goes to the network and the second may be served from the disk cache.
        // Both must follow, or refuse, the redirect the same way.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(m_backend->url() + "/media/moved.jpg"))));
            QTRY_VERIFY(reply->isFinished());
            QCOMPARE(reply->error() == QNetworkReply::NoError, !otherHost);
            if (!otherHost)
                QCOMPARE(reply->readAll(), kImage);
        }
        // The avatar cache applies the same host rule to the same redirect.
        const auto avatar = QCoro::waitFor(FileUtils::cacheAvatarImage(m_backend->url() + "/media/moved.jpg"));
        QCOMPARE(avatar.has_value(), !otherHost);
        // Neither the views nor the cache may have reached the other server at all.
        QVERIFY(other.requests().isEmpty());
    }

    // Each call keeps its own file, even within one millisecond; clearing removes them all.
    void eachCallKeepsItsFileUntilCleared()
    {
        // The same route answers "first" and then "second", so the two files can be told apart by
        // their contents.
        m_backend->setDefault("GET", "/a.jpg", FakeReply::text("first"));
        const auto first = QCoro::waitFor(FileUtils::cacheAvatarImage(m_backend->url() + "/a.jpg"));
        m_backend->setDefault("GET", "/a.jpg", FakeReply::text("second"));
        const auto second = QCoro::waitFor(FileUtils::cacheAvatarImage(m_backend->url() + "/a.jpg"));
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        QFile f(*first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The second call did not overwrite the first file.
        QCOMPARE(f.readAll(), QByteArray("first"));
        f.close();

        FileUtils::clearAvatarCache();
        QVERIFY(!QFile::exists(*first) && !QFile::exists(*second));
        QVERIFY(!readLog().contains("Error clearing avatar cache"));
        QVERIFY(QDir(FileUtils::getAvatarCachePath()).exists()); // asked for again, it is there
    }

private:
    // Lives for the whole run, since XDG_CACHE_HOME points inside it.
    QTemporaryDir m_home;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<TestContext> m_context;
};

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFileUtils)
#include "test_file_utils.moc"
