// The video pages' logic without a window: the grid's loads (stale category answers
// dropped, one further page at a time, fresh counts on return), the player's file
// preference, full screen and likes, and the feed's window of players.
#include "video_fixture.h"
#include "pages/video/vertical_video_feed_page_state.h"
#include "pages/video/video_argument.h"
#include "pages/video/video_page_state.h"
#include "pages/video/video_player_page_state.h"
#include "services/video/media_relay.h"
#include "utils/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {
const QString kContents = QStringLiteral("/api/v1/contents");

QList<qint64> ids(const QList<VideoContent> &list)
{
    QList<qint64> out;
    for (const VideoContent &v : list)
        out << v.id;
    return out;
}

struct PageFixture : VideoFixture
{
    PageFixture()
    {
        backend.setDefault("POST", QStringLiteral("/api/v1/categories"),
                           categories({QJsonObject{{"id", 1}, {"name", "Rites"}}, QJsonObject{{"id", 2}, {"name", "Qi"}}}));
        backend.scriptPrefix("POST", QStringLiteral("/api/v1/contents/"), ok());
        backend.scriptPrefix("GET", QStringLiteral("/media/"), FakeReply::text("WEBM"));
    }
    int contentRequests() const { return int(backend.requestsTo(kContents).size()); }
    static VideoContent videoNo(qint64 id) { return VideoContent::fromJson(video(id)); }
};
} // namespace

class VideoPageStatesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds"); // -1: absent
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << -1 << "00:00";
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("65") << 65 << "01:05";
        QTest::newRow("599") << 599 << "09:59";
        QTest::newRow("6000") << 6000 << "100:00";
    }
    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(VideoPageState::_formatDuration(seconds < 0 ? std::nullopt : std::optional<int>(seconds)), text);
    }

    void gridLoadsAndStaleAnswers()
    {
        PageFixture f;
        f.backend.script("POST", kContents,
                         VideoFixture::page({VideoFixture::video(1, {{"duration", 65}, {"category_name", "Rites"}}),
                                             VideoFixture::video(2)},
                                            1, 3));
        VideoPageState page;
        QAbstractItemModelTester tester(page.videos());
        runTask(page._initialize());
        QVERIFY(page.initialized());
        QCOMPARE(page.categories().size(), 2);
        QCOMPARE(ids(page.videoList()), (QList<qint64>{1, 2}));
        page.videos()->flush();
        QCOMPARE(page.videos()->get(0).value("durationText"), QStringLiteral("01:05"));
        QCOMPARE(page.videos()->get(1).value("durationText"), QString());
        QCOMPARE(page.videos()->get(1).value("categoryName"), QString());
        QCOMPARE(page.videos()->get(1).value("likes"), 0);

        // Category 1 answers late, after category 2 was chosen: its answer is dropped.
        FakeReply late = VideoFixture::page({VideoFixture::video(11)}, 1, 1);
        late.delayMs = 300;
        f.backend.script("POST", kContents, late);
        f.backend.script("POST", kContents, VideoFixture::page({VideoFixture::video(21)}, 1, 1));
        page.selectCategory(1);
        QVERIFY(page.loading());
        QVERIFY(f.backend.waitForRequest("POST", kContents));
        page.selectCategory(2);
        QVERIFY(waitUntil([&] { return !page.loading(); }));
        QCOMPARE(ids(page.videoList()), QList<qint64>{21});
        QTest::qWait(400);
        QCOMPARE(ids(page.videoList()), QList<qint64>{21});
        QVERIFY(!page.loading());

        // The chosen chip again: nothing. All videos: no category id sent, first page cached.
        const int before = f.contentRequests();
        page.selectCategory(2);
        QCOMPARE(f.contentRequests(), before);
        page.selectCategory(QVariant());
        QVERIFY(waitUntil([&] { return !page.loading(); }));
        QCOMPARE(ids(page.videoList()), (QList<qint64>{1, 2}));
        QCOMPARE(f.contentRequests(), before);
        QVERIFY(!f.backend.requestsTo(kContents).at(0).json().contains(QStringLiteral("category_id")));
        QCOMPARE(f.backend.requestsTo(kContents).at(2).json().value(QStringLiteral("category_id")), 2);
    }

    // A first page that did not come is not an empty catalogue: the grid's error view
    // says so (with Retry), and the no-data text is left for a list the server said is
    // empty. The chips, which did load, stay.
    void aFailedGridIsNotAnEmptyCatalogue_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("failure");
        FakeReply cut = VideoFixture::page(VideoFixture::videos(1, 6), 1, 1);
        cut.cutAfter = 20;
        QTest::newRow("server error") << FakeReply::json({{"message", "down"}}, 500) << true;
        QTest::newRow("HTML page") << FakeReply::text("<html><body>Bad gateway</body></html>", 200) << true;
        QTest::newRow("reply cut") << cut << true;
        QTest::newRow("code not 0") << FakeReply::json({{"code", 500}, {"message", "busy"}}) << true;
        QTest::newRow("empty list") << VideoFixture::page({}, 1, 1) << false;
    }
    void aFailedGridIsNotAnEmptyCatalogue()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, failure);
        PageFixture f;
        f.backend.script("POST", kContents, reply);
        VideoPageState page;
        runTask(page._initialize());
        QCOMPARE(page.videoCount(), 0);
        QCOMPARE(page.categories().size(), 2);
        QCOMPARE(page.errorText().isEmpty(), !failure);
        QVERIFY(!page.errorText().contains(QStringLiteral("127.0.0.1")));
        if (!failure)
            return;
        // Retry runs the start again; the failure was not kept as an empty page.
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 2), 1, 1));
        runTask(page._initialize());
        QCOMPARE(ids(page.videoList()), (QList<qint64>{1, 2}));
        QVERIFY(page.errorText().isEmpty());
    }

    // A chip whose page fails shows its failure, not the videos of the chip before; the
    // next chip's answer, even an empty one, clears it.
    void aFailedCategorySaysSo()
    {
        PageFixture f;
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 2), 1, 1));
        f.backend.script("POST", kContents, FakeReply{.dropConnection = true});
        f.backend.script("POST", kContents, VideoFixture::page({}, 1, 1));
        VideoPageState page;
        runTask(page._initialize());
        QCOMPARE(page.videoCount(), 2);

        runTask(page._onCategorySelected(1));
        QCOMPARE(page.videoCount(), 0);
        QCOMPARE(page.errorText(), QStringLiteral("Network error, please try again later"));

        runTask(page._onCategorySelected(2));
        QCOMPARE(page.videoCount(), 0);
        QVERIFY(page.errorText().isEmpty());
    }

    void loadMoreOnceAndReturnFresh()
    {
        PageFixture f;
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 6), 1, 3));
        VideoPageState page;
        runTask(page._initialize());

        // Two scrolls to the end while the answer is on its way: one request.
        FakeReply second = VideoFixture::page(VideoFixture::videos(7, 12), 2, 3);
        second.delayMs = 100;
        f.backend.script("POST", kContents, second);
        page.loadMore();
        page.loadMore();
        QVERIFY(page.loadingMore());
        QVERIFY(waitUntil([&] { return !page.loadingMore(); }));
        QCOMPARE(page.videoCount(), 12);
        QCOMPARE(page.currentPage(), 2);
        QCOMPARE(f.contentRequests(), 2);
        // An empty further page leaves the paging, so the next end asks for page 3 again.
        f.backend.script("POST", kContents, VideoFixture::page({}, 3, 3));
        runTask(page._loadMoreVideos());
        QCOMPARE(page.currentPage(), 2);
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(13, 14), 3, 3));
        runTask(page._loadMoreVideos());
        QCOMPARE(page.videoCount(), 14);
        QCOMPARE(f.backend.requestsTo(kContents).last().json().value(QStringLiteral("page")), 3);
        runTask(page._loadMoreVideos()); // the last page: no request
        QCOMPARE(f.contentRequests(), 4);

        // A card chosen: a view counted, the choice offered; back from the player, page 1
        // again, asked afresh, without the overlay.
        f.ctx.navigator.holdRoutes(QStringLiteral("/video-player"));
        QSignalSpy choice(&page, &VideoPageState::playChoiceRequested);
        page.playVideo(QStringLiteral("3"));
        QCOMPARE(choice.size(), 1);
        QVERIFY(f.backend.waitForRequest("POST", QStringLiteral("/api/v1/contents/3/view")));
        page.openPlayer(QStringLiteral("3"));
        QCOMPARE(f.ctx.navigator.lastRoute(), QStringLiteral("/video-player"));
        QCOMPARE(VideoArgument::fromVariant(f.ctx.navigator.routes.last().argument)->id, 3);
        f.backend.script("POST", kContents,
                         VideoFixture::page({VideoFixture::video(1, {{"views", 99}}), VideoFixture::video(2)}, 1, 3));
        QSignalSpy loading(&page, &VideoPageState::loadingChanged);
        f.ctx.navigator.answerOpenRoute(QStringLiteral("/video-player"), {});
        QVERIFY(waitUntil([&] { return page.videoCount() == 2; }));
        QCOMPARE(page.videoList().at(0).views, 99);
        QCOMPARE(page.currentPage(), 1);
        QCOMPARE(loading.size(), 0);

        // The feed gets the video and the selected category.
        page.openFeed(QStringLiteral("2"));
        const QVariantMap feed = f.ctx.navigator.routes.last().argument.toMap();
        QCOMPARE(f.ctx.navigator.lastRoute(), QStringLiteral("/video-feed"));
        QCOMPARE(VideoArgument::fromVariant(feed.value("video"))->id, 2);
        QVERIFY(feed.value("categoryId").isNull());
    }

    void playerPrefersTheFile()
    {
        PageFixture f;
        VideoPlayerPageState player;
        player.setArgument(VideoArgument::toVariant(PageFixture::videoNo(5)));
        runTask(player._initializePlayer());
        QVERIFY(!player.loading());
        QVERIFY(player.fromFile());
        QCOMPARE(player.source().toLocalFile(), VideoFiles::filePathFor(QStringLiteral("/media/videos/v5.webm")));
        // Already there: no request for the file again.
        runTask(player._initializePlayer());
        QVERIFY(player.fromFile());
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/media/videos/v5.webm")).size(), 1);

        // No file: the network address plays, through the relay that keeps the player
        // to the app's transport rules.
        f.backend.script("GET", QStringLiteral("/media/videos/v6.webm"), FakeReply::text("no", 404));
        VideoPlayerPageState other;
        other.setArgument(VideoArgument::toVariant(PageFixture::videoNo(6)));
        runTask(other._initializePlayer());
        QCOMPARE(other.source(),
                 MediaRelay::instance().localAddress(QUrl(f.backend.url() + QStringLiteral("/media/videos/v6.webm"))));
        QCOMPARE(other.source().host(), QStringLiteral("127.0.0.1"));
        QVERIFY(!other.hasError());

        // Plain http elsewhere is never opened, by the download nor by the player.
        VideoContent remote = PageFixture::videoNo(8);
        remote.filePath = QStringLiteral("http://media.example.com/v8.webm");
        VideoPlayerPageState refused;
        refused.setArgument(VideoArgument::toVariant(remote));
        runTask(refused._initializePlayer());
        QVERIFY(refused.hasError());
        QVERIFY(!refused.hasPlayer());
        QVERIFY(f.logText().contains(QStringLiteral("初始化视频播放器失败: ")));
        VerticalVideoFeedPageState feed;
        feed.setArgument(QVariantMap{{"video", VideoArgument::toVariant(remote)}});
        runTask(feed._initializeVideoList());
        QCOMPARE(feed.playerCount(), 0);
    }

    void likesRollBack()
    {
        PageFixture f;
        VideoPlayerPageState player;
        player.setArgument(VideoArgument::toVariant(PageFixture::videoNo(5)));
        const QString like = QStringLiteral("/api/v1/contents/5/like");
        runTask(player._likeVideo());
        runTask(player._likeVideo()); // liked twice: two requests, two messages
        QCOMPARE(f.backend.requestsTo(like).size(), 2);
        QCOMPARE(f.ctx.navigator.messages.size(), 2);
        QVERIFY(player.liked());
        QCOMPARE(f.ctx.preferences->getBool(QStringLiteral("video_liked_5")), true);

        f.backend.script("POST", like, FakeReply::text("no", 500));
        runTask(player._likeVideo());
        QVERIFY(!player.liked());
        QCOMPARE(f.ctx.preferences->getBool(QStringLiteral("video_liked_5")), false);
        QCOMPARE(f.ctx.navigator.messages.last().kind, MessageKind::Error);
        QCOMPARE(f.ctx.navigator.messages.last().text, QStringLiteral("Like failed"));

        // The feed: a failed like can be given again; a double click on a liked video
        // shows the heart and sends nothing.
        VerticalVideoFeedPageState feed;
        feed.setArgument(QVariantMap{{"video", VideoArgument::toVariant(PageFixture::videoNo(5))}});
        runTask(feed._initializeVideoList());
        f.backend.script("POST", like, FakeReply::text("no", 500));
        const qint64 base = PageFixture::videoNo(5).likes.value_or(0);
        const auto shownLikes = [&] { return feed.videos()->get(0).value("likes").toLongLong(); };
        runTask(feed._likeVideo(PageFixture::videoNo(5)));
        QVERIFY(!feed.isLiked(5));
        QTRY_COMPARE(shownLikes(), base);
        QCOMPARE(f.ctx.preferences->getBool(QStringLiteral("video_liked_5")), false);
        runTask(feed._likeVideo(PageFixture::videoNo(5)));
        QVERIFY(feed.isLiked(5));
        QTRY_COMPARE(shownLikes(), base + 1);
        const auto sent = f.backend.requestsTo(like).size();
        runTask(feed._likeVideo(PageFixture::videoNo(5), true, QPointF(30, 40)));
        QCOMPARE(f.backend.requestsTo(like).size(), sent);
        QVERIFY(feed.heartShown());
        QCOMPARE(feed.heartPosition(), QPointF(30, 40));
        QVERIFY(waitUntil([&] { return !feed.heartShown(); }));
    }

    void playerFullScreen()
    {
        PageFixture f;
        QWindow window;
        window.show();
        auto player = std::make_unique<VideoPlayerPageState>();
        player->setWindow(&window);
        player->toggleFullScreen();
        QVERIFY(player->fullScreen());
        // Back in full screen restores the window and keeps the page.
        player->back();
        QVERIFY(!player->fullScreen());
        QCOMPARE(window.visibility(), QWindow::Windowed);
        QVERIFY(f.ctx.navigator.routes.isEmpty());
        player->back();
        QCOMPARE(f.ctx.navigator.routes.last().op, QStringLiteral("pop"));
        // Left from outside, the page follows; closed in full screen, the window returns.
        player->toggleFullScreen();
        window.showNormal();
        QVERIFY(!player->fullScreen());
        player->toggleFullScreen();
        player.reset();
        QCOMPARE(window.visibility(), QWindow::Windowed);
    }

    void feedPlayers()
    {
        PageFixture f;
        // The starting video (4) is also in the category's first page: shown once, first.
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 10), 1, 1));
        QWindow window;
        window.show();
        VerticalVideoFeedPageState feed;
        QAbstractItemModelTester tester(feed.videos());
        feed.setWindow(&window);
        feed.setArgument(QVariantMap{{"video", VideoArgument::toVariant(PageFixture::videoNo(4))}, {"categoryId", 7}});
        feed.start();
        QCOMPARE(window.visibility(), QWindow::FullScreen);
        QVERIFY(waitUntil([&] { return feed.playerCount() == 1; }));
        QCOMPARE(ids(feed.videoList()), (QList<qint64>{4, 1, 2, 3, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(f.backend.requestsTo(kContents).at(0).json().value("category_id"), 7);
        QVERIFY(feed.playerSource(0).isLocalFile());

        // Paging down to index 6 one by one: never more than seven players, those of
        // 3 … 7 (the next one prepared) kept.
        for (int i = 1; i <= 6; ++i) {
            feed.pageChanged(i);
            QVERIFY(waitUntil([&] { return feed.playerIndexes().contains(i) && feed.playerIndexes().contains(i + 1); }));
            QVERIFY(feed.playerCount() <= 7);
        }
        QCOMPARE(feed.playerIndexes(), (QList<int>{3, 4, 5, 6, 7}));
        // The one after the next was downloaded ahead.
        QVERIFY(waitUntil([&] { return VideoService::instance().checkCacheStatus(QStringLiteral("/media/videos/v9.webm")); }));
        // Last page 1: never a further page.
        QCOMPARE(f.backend.requestsTo(kContents).size(), 1);

        // Back to index 1: a new player, another view for its video.
        const auto views = f.backend.requestsTo(QStringLiteral("/api/v1/contents/1/view")).size();
        feed.pageChanged(1);
        QVERIFY(waitUntil([&] { return feed.playerIndexes().contains(1); }));
        QVERIFY(f.backend.waitForRequest("POST", QStringLiteral("/api/v1/contents/1/view")));
        QVERIFY(waitUntil([&] { return f.backend.requestsTo(QStringLiteral("/api/v1/contents/1/view")).size() == views + 1; }));
        QCOMPARE(feed.playerIndexes(), (QList<int>{1, 2, 3, 4}));

        feed.back();
        QCOMPARE(window.visibility(), QWindow::Windowed);
        QCOMPARE(f.ctx.navigator.routes.last().op, QStringLiteral("pop"));
    }

    void feedLoadsMoreNearTheEnd()
    {
        PageFixture f;
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(1, 4), 1, 2));
        f.backend.script("POST", kContents, VideoFixture::page(VideoFixture::videos(3, 8), 2, 2));
        VerticalVideoFeedPageState feed;
        feed.setArgument(QVariantMap{{"video", VideoArgument::toVariant(PageFixture::videoNo(1))}});
        runTask(feed._initializeVideoList());
        QCOMPARE(feed.videoCount(), 4);
        feed.pageChanged(1); // 1 ≥ 4 − 3: more asked for; 3 and 4 already there are dropped
        QVERIFY(waitUntil([&] { return feed.videoCount() == 8; }));
        QCOMPARE(ids(feed.videoList()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(feed.currentPage(), 2);
        feed.pageChanged(6);
        QCOMPARE(f.backend.requestsTo(kContents).size(), 2);
    }
};

QTEST_MAIN(VideoPageStatesTest)
#include "test_video_page_states.moc"
