// VideoService against the fake backend: the first-page cache and its fallbacks, likes
// counted in every cached page, the media host's probe, and the files in the
// temporary directory (reuse, shared names, hostile names, cut downloads).
#include "video_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace {
// Path the fake backend matches for catalogue page requests; tests script its replies in order and
// count the requests made to it.
const QString kContents = QStringLiteral("/api/v1/contents");
// Path of the media host's probe, whose answer time and status decide whether video addresses ask
// for low quality.
const QString kPing = QStringLiteral("/api/ping");

// Counts recorded requests to one path, narrowed to int so QCOMPARE can match it against plain int
// literals.
int requestsTo(const FakeBackend &backend, const QString &path) { return int(backend.requestsTo(path).size()); }
} // namespace

// Each slot builds its own VideoFixture for the fake backend, preferences, clock, log and
// temporary folder, and reaches the service through VideoService::instance().
class VideoServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fourth argument of getVideos chooses whether a cached first page may answer: with false
    // a request goes out and its answer is stored; with the default the stored page answers, so
    // two calls leave one request.
    void firstPagesCached()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        // Six videos on page 1 of 3, fifteen in all; the result's lastPage and total echo these
        // numbers.
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 6), 1, 3, 15));
        // A fresh first page is asked for even with a cached one, and stored.
        const VideoPageResult first = runTask(s.getVideos(std::nullopt, 1, 6, false));
        QCOMPARE(first.list.size(), 6);
        QCOMPARE(first.lastPage, 3);
        QCOMPARE(first.total, 15);
        QCOMPARE(runTask(s.getVideos(std::nullopt, 1, 6)), first);
        QCOMPARE(requestsTo(f.backend, kContents), 1);

        // A later page is always asked for; a refused one is the empty page, never page 1.
        f.backend.script("POST", kContents,
                         FakeReply::json({{QStringLiteral("code"), 1}, {QStringLiteral("message"), QStringLiteral("no")}}));
        // Page 2 has its own cache key, so a refused answer (code 1) gives emptyPage() and never
        // the page 1 stored just before.
        QCOMPARE(runTask(s.getVideos(std::nullopt, 2, 6)), VideoService::emptyPage());
        // A failed first page falls back to the cached one.
        f.backend.script("POST", kContents, FakeReply::text("down", 500));
        // Forced past the cache, the 500 answer falls back to the first page stored earlier, equal
        // to the first result.
        QCOMPARE(runTask(s.getVideos(std::nullopt, 1, 6, false)), first);
        // A video the record refuses fails the page as a whole.
        f.backend.script("POST", kContents, VideoFixture::page(QJsonArray{QJsonObject{{"id", "x"}}}, 1, 1));
        // A record whose id is a string makes the whole page fail; category 3 has nothing cached,
        // so the result is emptyPage(), while the no-category page stays cached.
        QCOMPARE(runTask(s.getVideos(3, 1, 6)), VideoService::emptyPage());
        QVERIFY(f.logText().contains(QStringLiteral("获取视频内容列表失败")));
        QVERIFY(s.cachedPage(VideoService::pageKey(std::nullopt, 1, 6)));
        // The key joins category, a fixed word, page and page size with underscores: category 3,
        // page 2, size 6 gives "3_video_2_6".
        QCOMPARE(VideoService::pageKey(3, 2, 6), QStringLiteral("3_video_2_6"));
    }

    // A catalogue reply with a 10 MB field is refused as soon as its size shows: the
    // call ends within a second with its usual fallback, the event loop turning all along.
    void hugeCatalogueReplyRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("contents") << kContents;
        QTest::newRow("categories") << QStringLiteral("/api/v1/categories");
    }
    void hugeCatalogueReplyRefusedAtOnce()
    {
        QFETCH(QString, path);
        VideoFixture f;
        // 10 × 1024 × 1024 = 10,485,760 characters, placed in a video title or a category name
        // depending on the row.
        const QString huge(10 * 1024 * 1024, QLatin1Char('x'));
        const QJsonObject v = VideoFixture::video(1, {{QStringLiteral("title"), huge}});
        // The same oversized body is served on every request to the row's path, as a contents page
        // or as a category list.
        f.backend.setDefault("POST", path,
                             path == kContents ? VideoFixture::page(QJsonArray{v}, 1, 1)
                                               : VideoFixture::categories(QJsonArray{QJsonObject{
                                                     {QStringLiteral("id"), 1}, {QStringLiteral("name"), huge}}}));
        // took times the whole call; sinceTick measures the gap between ticks of a 5 ms timer, so
        // a long gap shows the event loop was held up while the reply was read.
        QElapsedTimer sinceTick, took;
        qint64 longestPause = 0;
        QTimer ticker;
        // restart() returns the time since the previous tick and starts over, so longestPause
        // keeps the largest gap seen.
        connect(&ticker, &QTimer::timeout, this, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
        ticker.start(5);
        sinceTick.start();
        took.start();
        VideoService &s = VideoService::instance();
        if (path == kContents)
            QCOMPARE(runTask(s.getVideos(std::nullopt, 1, 6)), VideoService::emptyPage());
        else
            QVERIFY(runTask(s.getCategories()).isEmpty());
        // The call must end within 1000 ms and no tick gap may reach 250 ms; the measured value
        // goes into the failure message.
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(longestPause < 250, qPrintable(QString::number(longestPause)));
        QVERIFY(f.logText().contains(QStringLiteral("reply too large")));
    }

    // A reply whose data holds only a list, with no paging fields at all.
    void pageWithoutPaging()
    {
        VideoFixture f;
        f.backend.script("POST", kContents,
                         FakeReply::json({{QStringLiteral("code"), 0},
                                          {QStringLiteral("data"), QJsonObject{{"list", VideoFixture::videos(1, 2)}}}}));
        // Without paging fields the result defaults to currentPage 1, lastPage 1 and total 0, so
        // the list counts as the only page.
        const VideoPageResult r = runTask(VideoService::instance().getVideos(4, 1, 6));
        QCOMPARE(r.list.size(), 2);
        QCOMPARE(r.currentPage, 1);
        QCOMPARE(r.lastPage, 1);
        QCOMPARE(r.total, 0);
        QCOMPARE(f.backend.requestsTo(kContents).at(0).json().value(QStringLiteral("category_id")), 4);
    }

    // The scripted reply answers the first request only; every later one gets the 500 set as
    // default.
    void categories()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        f.backend.script("POST", QStringLiteral("/api/v1/categories"),
                         VideoFixture::categories({QJsonObject{{"id", 1}, {"name", "Rites"}}}));
        f.backend.setDefault("POST", QStringLiteral("/api/v1/categories"), FakeReply::text("down", 500));
        // initialize sends the one request that gets the list; the plain getCategories() after it
        // answers from what was loaded.
        runTask(s.initialize());
        QVERIFY(s.isInitialized());
        QCOMPARE(runTask(s.getCategories()).size(), 1);
        // A failure keeps what was had.
        QCOMPARE(runTask(s.getCategories(false)).at(0).name, QStringLiteral("Rites"));
        // Two requests: initialize's and the forced one, whose failure left the loaded category in
        // place.
        QCOMPARE(requestsTo(f.backend, QStringLiteral("/api/v1/categories")), 2);
    }

    // Two first pages get cached: without category (video 1 with 4 likes, video 2) and category 7
    // (videos 2 and 3).
    void likeCountedInEveryCachedPage()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        f.backend.script("POST", kContents,
                         VideoFixture::page({VideoFixture::video(1, {{"likes", 4}}), VideoFixture::video(2)}, 1, 1));
        f.backend.script("POST", kContents, VideoFixture::page({VideoFixture::video(2), VideoFixture::video(3)}, 1, 1));
        runTask(s.getVideos(std::nullopt, 1, 6));
        runTask(s.getVideos(7, 1, 6));
        f.backend.scriptPrefix("POST", QStringLiteral("/api/v1/contents/"), VideoFixture::ok());

        // Liking adds one to the video's count in every cached page holding its id.
        VideoContent two = VideoContent::fromJson(VideoFixture::video(2));
        runTask(s.likeVideo(two));
        runTask(s.likeVideo(VideoContent::fromJson(VideoFixture::video(1))));
        const VideoPageResult all = *s.cachedPage(VideoService::pageKey(std::nullopt, 1, 6));
        const VideoPageResult seven = *s.cachedPage(VideoService::pageKey(7, 1, 6));
        // Video 1 goes from 4 to 5; video 2 had no count and becomes 1 in both pages; video 3 was
        // not liked and keeps none.
        QCOMPARE(all.list.at(0).likes, 5);
        QCOMPARE(all.list.at(1).likes, 1);
        QCOMPARE(seven.list.at(0).likes, 1);
        QVERIFY(!seven.list.at(1).likes);
        // Only the count changes in the cached entry; its other fields stay as they were.
        QCOMPARE(seven.list.at(0).title, QStringLiteral("Video 2"));

        // A refused like raises and changes nothing.
        f.backend.script("POST", QStringLiteral("/api/v1/contents/2/like"), FakeReply::text("no", 500));
        // thrownFailure reports whether the task raised; after the 500 the cached count of video 2
        // stays at 1.
        QVERIFY(thrownFailure(s.likeVideo(two)));
        QCOMPARE(s.cachedPage(VideoService::pageKey(7, 1, 6))->list.at(0).likes, 1);
        QVERIFY(f.logText().contains(QStringLiteral("视频点赞失败")));
    }

    void viewsAndLikeMarks()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        f.backend.script("POST", QStringLiteral("/api/v1/contents/3/view"), FakeReply::text("no", 500));
        // The refused view is logged and swallowed rather than raised.
        runTask(s.recordVideoView(3)); // never throws
        QVERIFY(f.logText().contains(QStringLiteral("记录视频浏览次数失败")));
        // The like mark lives in the preference "video_liked_<id>": false until that key is set to
        // true.
        QVERIFY(!s.checkLikeStatus(3));
        f.ctx.preferences->setBool(QStringLiteral("video_liked_3"), true);
        QVERIFY(s.checkLikeStatus(3));
    }

    void probe_data()
    {
        // Rows: the preference, when set, overrides the ping's verdict, except when no answer
        // comes; then low holds even with preference false.
        QTest::addColumn<int>("delayMs");   // of the ping's answer; -1: no answer
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("preference"); // -1 absent, 0 false, 1 true
        QTest::addColumn<bool>("low");
        QTest::newRow("fast") << 0 << 200 << -1 << false;
        QTest::newRow("slow") << 400 << 200 << -1 << true;
        QTest::newRow("fast but refused") << 0 << 503 << -1 << true;
        QTest::newRow("slow, preference false") << 400 << 200 << 0 << false;
        QTest::newRow("fast, preference true") << 0 << 200 << 1 << true;
        QTest::newRow("no answer, preference false") << -1 << 200 << 0 << true;
    }
    void probe()
    {
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QFETCH(int, preference);
        QFETCH(bool, low);
        VideoFixture f;
        // 500 ms read as 50 ms: slow answers stay clearly slow, fast ones clearly fast.
        Timing::setScale(0.1);
        FakeReply ping = FakeReply::text("pong", status);
        ping.delayMs = delayMs;
        // A negative delay drops the connection, so the probe gets no answer at all.
        ping.dropConnection = delayMs < 0;
        f.backend.setDefault("GET", kPing, ping);
        // Rows with -1 leave the key unset, so only the ping's speed and status decide.
        if (preference >= 0)
            f.ctx.preferences->setBool(QStringLiteral("low_bandwidth_mode"), preference == 1);
        VideoService &s = VideoService::instance();

        const QString plain = QStringLiteral("http://127.0.0.1:9/v.webm");
        const QString withQuery = plain + QStringLiteral("?t=1");
        // When low, "?quality=low" is appended, or "&quality=low" when the address already carries
        // a query.
        QCOMPARE(runTask(s.getAdaptiveVideoUrl(plain)), low ? plain + QStringLiteral("?quality=low") : plain);
        QCOMPARE(runTask(s.getAdaptiveVideoUrl(withQuery)),
                 low ? withQuery + QStringLiteral("&quality=low") : withQuery);
        QCOMPARE(s.isLowBandwidth(), low);
        const QList<RecordedRequest> pings = f.backend.requestsTo(kPing);
        if (delayMs >= 0) {
            // Two address calls made a single ping: within the probe interval the first verdict is
            // reused.
            QCOMPARE(pings.size(), 1); // at most once per interval
            QCOMPARE(pings.at(0).header("Cache-Control"), QByteArray("no-cache"));
        } else {
            // With no answer there is no ping to inspect; the failure's log line is checked
            // instead.
            QVERIFY(f.logText().contains(QStringLiteral("网络状况检查失败")));
        }
    }

    void probeAgainAfterItsInterval()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        runTask(s._checkNetworkStatus());
        // One second short of the interval on the fixture's clock: the second check sends no ping.
        f.ctx.clock.advanceMs(Timing::videoProbeInterval.count() - 1000);
        runTask(s._checkNetworkStatus());
        QCOMPARE(requestsTo(f.backend, kPing), 1);
        // Now exactly one interval has passed, which is enough for a new ping.
        f.ctx.clock.advanceMs(1000);
        runTask(s._checkNetworkStatus());
        QCOMPARE(requestsTo(f.backend, kPing), 2);
    }

    void lowQualityFileReused()
    {
        VideoFixture f;
        VideoService &s = VideoService::instance();
        // With low bandwidth set, the download adds quality=low to its request.
        f.ctx.preferences->setBool(QStringLiteral("low_bandwidth_mode"), true);
        f.backend.script("GET", QStringLiteral("/media/videos/a.webm"), FakeReply::text("LOW"));
        const auto file = runTask(s.downloadToTemp(QStringLiteral("/media/videos/a.webm")));
        QVERIFY(file);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/media/videos/a.webm")).at(0).queryValue("quality"),
                 QStringLiteral("low"));
        // The file goes into the videos folder under the address's last segment.
        QCOMPARE(QFileInfo(*file).dir().path(), VideoFiles::folderPath());
        QCOMPARE(QFileInfo(*file).fileName(), QStringLiteral("a.webm"));

        // Fast now; the low-quality copy still serves, also for another host's address
        // with the same last segment.
        f.ctx.preferences->setBool(QStringLiteral("low_bandwidth_mode"), false);
        // A full probe interval passes with the preference now false, so a fresh verdict would ask
        // for full quality; the low copy is still used.
        f.ctx.clock.advanceMs(Timing::videoProbeInterval.count());
        // The cache is looked up by the last segment only, ignoring host, path and query, so any
        // address ending in a.webm finds this file.
        QVERIFY(s.checkCacheStatus(QStringLiteral("https://cdn.example.com/other/a.webm?sig=1")));
        // The same path comes back with no request to /elsewhere and no second request to /media.
        QCOMPARE(runTask(s.downloadToTemp(f.backend.url() + QStringLiteral("/elsewhere/a.webm?x=2"))), file);
        QCOMPARE(requestsTo(f.backend, QStringLiteral("/media/videos/a.webm")), 1);
        QCOMPARE(requestsTo(f.backend, QStringLiteral("/elsewhere/a.webm")), 0);
        QFile read(*file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), QByteArray("LOW"));
    }

    void hostileNamesStayInside_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("extension"); // kept on a hashed name; empty: none
        // Every segment here cannot stand as a file name as it is, so it gets a hashed name that
        // starts with "video-".
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("backslash") << "..\\..\\evil.webm" << ".webm";
        QTest::newRow("drive letter") << "C:x.webm" << ".webm";
        QTest::newRow("control character") << QStringLiteral("a\u0001b.webm") << ".webm";
        QTest::newRow("line break") << QStringLiteral("a\nb") << "";
        QTest::newRow("device name") << "nul.webm" << ".webm";
        QTest::newRow("odd extension") << "x:y.we bm" << "";
    }
    void hostileNamesStayInside()
    {
        QFETCH(QString, segment);
        QFETCH(QString, extension);
        VideoFixture f;
        const QString address = QStringLiteral("/media/videos/") + segment;
        // completeAddress makes the relative path a full address on the backend; fileNameFor
        // derives the stored name from it.
        const QString name = VideoFiles::fileNameFor(VideoFiles::completeAddress(address));
        QVERIFY2(name.startsWith(QLatin1String("video-")), qPrintable(name));
        QVERIFY(VideoFiles::isSafeName(name));
        QCOMPARE(name.endsWith(extension), true);
        // A suffix is kept only when it is a plain one: "x:y.we bm" ends up with none.
        QCOMPARE(QFileInfo(name).suffix().isEmpty(), extension.isEmpty());
        // Two different hostile addresses do not collide.
        QVERIFY(name != VideoFiles::fileNameFor(VideoFiles::completeAddress(address + QStringLiteral("x"))));

        // Downloaded, it lands inside the app's folder and nowhere else.
        // Dot segments may be resolved on the way: every path answers.
        f.backend.scriptPrefix("GET", QStringLiteral("/"), FakeReply::text("BODY"));
        // Only the row's address is downloaded; the prefix rule lets it answer whatever path it
        // resolves to.
        const auto file = runTask(VideoService::instance().downloadToTemp(address));
        QVERIFY2(file, qPrintable(f.backend.requests().last().path + f.logText()));
        // The file's folder is the videos folder itself, not a directory reached through the
        // segment's dots or separators.
        QCOMPARE(QFileInfo(*file).absolutePath(), QFileInfo(VideoFiles::folderPath()).absoluteFilePath());
        QCOMPARE(f.videoFiles(), QStringList{name});
        // Besides that folder the temporary directory holds nothing.
        QCOMPARE(QDir(f.temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("lumora-videos")});
    }

    void failedDownloadsLeaveNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("log");
        QTest::newRow("not found") << FakeReply::text("gone", 404) << QStringLiteral("下载视频失败: HTTP 404");
        // 64 KiB promised, the connection cut after 1000 bytes.
        FakeReply cut = FakeReply::text(QByteArray(64 * 1024, 'v'));
        cut.cutAfter = 1000;
        QTest::newRow("cut") << cut << QStringLiteral("下载视频到临时目录失败: ");
        FakeReply dropped = FakeReply::text("x");
        dropped.dropConnection = true;
        QTest::newRow("no answer") << dropped << QStringLiteral("下载视频到临时目录失败: ");
    }
    void failedDownloadsLeaveNothing()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, log);
        VideoFixture f;
        f.backend.setDefault("GET", QStringLiteral("/media/v.webm"), reply);
        // Each failure gives nullopt, writes its log line and leaves no partial file, so the cache
        // check stays false and a later call downloads again.
        QCOMPARE(runTask(VideoService::instance().downloadToTemp(QStringLiteral("/media/v.webm"))), std::nullopt);
        QVERIFY2(f.logText().contains(log), qPrintable(f.logText()));
        QCOMPARE(f.videoFiles(), QStringList());
        QVERIFY(!VideoService::instance().checkCacheStatus(QStringLiteral("/media/v.webm")));
    }

    // A video's download follows a redirect only within its own host.
    void downloadsFollowRedirectsWithinTheirHost_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host: followed") << false;
        QTest::newRow("other host: never asked") << true;
    }
    void downloadsFollowRedirectsWithinTheirHost()
    {
        QFETCH(bool, otherHost);
        VideoFixture f;
        // A second fake server at its own address, standing for another host.
        FakeBackend other;
        other.setDefault("GET", QStringLiteral("/beacon.webm"), FakeReply::text("elsewhere"));
        f.backend.setDefault("GET", QStringLiteral("/media/real.webm"), FakeReply::text("video"));
        // The Location is either the other server's absolute address or a path on the same
        // backend.
        const QByteArray target = otherHost ? (other.url() + QStringLiteral("/beacon.webm")).toLatin1()
                                            : QByteArray("/media/real.webm");
        f.backend.setDefault("GET", QStringLiteral("/media/moved.webm"),
                             FakeReply{.status = 302, .headers = {{"Location", target}}});
        const auto file = runTask(VideoService::instance().downloadToTemp(QStringLiteral("/media/moved.webm")));
        // A file only when the redirect stayed on the host; the other server records no request,
        // so the redirect was never followed.
        QCOMPARE(bool(file), !otherHost);
        QVERIFY(other.requests().isEmpty());
    }

    void folderThatIsNotOurs()
    {
        VideoFixture f;
        // Someone else's link in the shared temporary directory is never followed.
        QTemporaryDir elsewhere;
        // The folder path is made a link to another directory before the service creates its
        // folder.
        QVERIFY(QFile::link(elsewhere.path(), VideoFiles::folderPath()));
        f.backend.setDefault("GET", QStringLiteral("/media/v.webm"), FakeReply::text("BODY"));
        // The download gives up before any request goes out, and nothing is written into the
        // linked directory.
        QCOMPARE(runTask(VideoService::instance().downloadToTemp(QStringLiteral("/media/v.webm"))), std::nullopt);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QCOMPARE(requestsTo(f.backend, QStringLiteral("/media/v.webm")), 0);
    }
};

// A test main with no window system, which these service tests do not need.
QTEST_GUILESS_MAIN(VideoServiceTest)
#include "test_video_service.moc"
