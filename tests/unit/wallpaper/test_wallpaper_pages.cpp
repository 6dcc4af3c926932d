// The wallpaper grid's and viewer's logic: loading by category, endless scrolling one
// page at a time, answers of an abandoned category dropped, likes over the shared list,
// and the download saved into the Wallpapers folder.
#include "wallpaper_fixture.h"

#include "pages/wallpaper/wallpaper_page_state.h"
#include "pages/wallpaper/wallpaper_viewer_page_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString kContents = QStringLiteral("/api/v1/contents");
using Message = WallpaperViewerPageState::Message;

// Malformed JSON gives an empty object, so a typo in a literal shows up as a failed comparison.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Ids in list order, the form most comparisons below take.
QList<qint64> ids(const WallpaperList &list)
{
    QList<qint64> out;
    for (const WallpaperContent &w : list.items())
        out << w.id;
    return out;
}

// Adds a grid page state to the wallpaper fixture. The model tester watches the grid's model for
// the whole test and reports any breach of the item-model contract as a QtTest failure.
struct PagesFixture : WallpaperFixture
{
    std::unique_ptr<WallpaperPageState> grid = std::make_unique<WallpaperPageState>();
    // Declared after grid, so the grid exists when the tester is built. Members are destroyed in
    // reverse order, so the tester goes before the grid.
    QAbstractItemModelTester tester{grid->wallpapers()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    // The grid after its start, on the first page of totalPages.
    bool started(int totalPages = 3)
    {
        // Scripted replies for one path are used in the order they were queued. Both are queued
        // before initData sends its requests.
        backend.script("POST", QStringLiteral("/api/v1/categories"), categories());
        // Ids 1 to 6 as page 1 of totalPages, so totalPages decides whether hasMore starts true.
        backend.script("POST", kContents, page(1, 6, 1, totalPages));
        grid->initData();
        // Gives false when waitUntil gives up, which the callers turn into a failed QVERIFY.
        return waitUntil([&] { return !grid->loading(); });
    }
    // Counts every POST to the contents path, including the start's first page, so a freshly
    // started grid reads 1.
    int pageRequests() const { return int(backend.requestsTo(kContents).size()); }
    QJsonObject lastContentsBody() const { return backend.requestsTo(kContents).last().json(); }

    // Hands the viewer the grid's own list object and a start index, the same two keys
    // openWallpaper passes on. Likes counted in the viewer therefore show in the grid's list.
    std::unique_ptr<WallpaperViewerPageState> viewer(int index)
    {
        auto v = std::make_unique<WallpaperViewerPageState>();
        v->setArgument({{QStringLiteral("list"), QVariant::fromValue<QObject *>(grid->wallpapers())},
                        {QStringLiteral("index"), index}});
        return v;
    }
};
} // namespace

class WallpaperPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startShowsCategoriesAndTheFirstPage()
    {
        PagesFixture f;
        // Loading is already true after construction, before initData is called.
        QVERIFY(f.grid->loading());
        QVERIFY(f.started());
        QCOMPARE(f.grid->categories().size(), 2);
        QCOMPARE(f.grid->selectedCategory(), std::nullopt);
        QCOMPARE(ids(*f.grid->wallpapers()), QList<qint64>({1, 2, 3, 4, 5, 6}));
        QCOMPARE(f.grid->wallpapers()->model()->count(), 6);
        // Page 1 of the default 3 leaves more to load.
        QVERIFY(f.grid->hasMore());
        QVERIFY(!f.grid->hasError());
        // Addresses relative to the media host are completed for the images.
        QCOMPARE(f.grid->wallpapers()->model()->get(0).value(QStringLiteral("thumbnail")).toString(),
                 f.backend.url() + QStringLiteral("/media/wallpapers/thumbs/w1.jpg"));
    }

    // A page that did not come is not an empty catalogue: the error view with its
    // Retry shows, and the no-data text only when the server said the list is empty.
    void failedStartShowsTheErrorView_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("failure");
        // A full first page whose reply is cut short, with cutAfter set to 20.
        FakeReply cut = PagesFixture::page(1, 6, 1, 1);
        cut.cutAfter = 20;
        QTest::newRow("server error") << FakeReply::json(obj(R"({"message":"x"})"), 500) << true;
        QTest::newRow("HTML page") << FakeReply::text("<html><body>Bad gateway</body></html>", 200) << true;
        QTest::newRow("reply cut") << cut << true;
        // An HTTP 200 whose code is not 0 counts as a failure, unlike the empty list in the next
        // row.
        QTest::newRow("code not 0") << FakeReply::json(obj(R"({"code":500,"message":"busy"})")) << true;
        QTest::newRow("empty list") << FakeReply::json(obj(R"({"code":0,"data":{"list":[],"page":1,"total_pages":1,"total":0}})"))
                                    << false;
    }
    void failedStartShowsTheErrorView()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, failure);
        PagesFixture f;
        f.backend.script("POST", QStringLiteral("/api/v1/categories"), PagesFixture::categories());
        f.backend.script("POST", kContents, reply);
        f.grid->initData();
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        QCOMPARE(f.grid->wallpapers()->count(), 0);
        QCOMPARE(f.grid->hasError(), failure);
        // Error text is present exactly when hasError is true, so the empty-list row shows no text
        // at all.
        QCOMPARE(f.grid->errorText().isEmpty(), !failure);
        // Nothing to hide: no address or port in what is shown.
        QVERIFY(!f.grid->errorText().contains(QStringLiteral("127.0.0.1")));
        if (!failure)
            return;
        // Retry: the start sequence again, and this time the wallpapers.
        f.backend.script("POST", QStringLiteral("/api/v1/categories"), PagesFixture::categories());
        f.backend.script("POST", kContents, PagesFixture::page(1, 6, 1, 1));
        f.grid->initData();
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        QVERIFY(!f.grid->hasError());
        QCOMPARE(f.grid->wallpapers()->count(), 6);
    }

    // A chip whose page fails says so rather than showing no wallpapers.
    void aFailedCategoryShowsTheErrorView()
    {
        PagesFixture f;
        QVERIFY(f.started(1));
        // The connection is dropped without any reply.
        f.backend.script("POST", kContents, FakeReply{.dropConnection = true});
        f.grid->changeCategory(7);
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        QVERIFY(f.grid->hasError());
        QVERIFY(!f.grid->errorText().isEmpty());
    }

    // Near the end the next page is asked for once; while it loads, nothing more.
    void endlessScrollingOnePageAtATime()
    {
        PagesFixture f;
        QVERIFY(f.started(3));
        // A position this far from the end sends nothing, so the count stays at the start's single
        // request.
        f.grid->onScrolled(100, 900); // 800 px from the end
        QTest::qWait(20);
        QCOMPARE(f.pageRequests(), 1);

        f.backend.script("POST", kContents, PagesFixture::page(7, 6, 2, 3, 150));
        // Four scroll events near or at the end, all sent before the reply can arrive. Only the
        // first starts a request, because loadingMore is already true for the other three.
        for (double y : {700.0, 750.0, 900.0, 950.0})
            f.grid->onScrolled(y, 900);
        QVERIFY(f.grid->loadingMore());
        QVERIFY(waitUntil([&] { return !f.grid->loadingMore(); }));
        QCOMPARE(f.pageRequests(), 2);
        // The body carries the next page number, 2 after page 1.
        QCOMPARE(f.lastContentsBody().value(QStringLiteral("page")).toInt(), 2);
        // The six new items, ids 7 to 12, are appended after the six already shown.
        QCOMPARE(f.grid->wallpapers()->count(), 12);
        QVERIFY(f.grid->hasMore());

        // The last page: no spinner cell, no further requests.
        f.backend.script("POST", kContents, PagesFixture::page(13, 3, 3, 3));
        // Page 3 of 3 with three items brings the count to 15 and turns hasMore off.
        f.grid->onScrolled(2000, 2000);
        QVERIFY(waitUntil([&] { return f.grid->wallpapers()->count() == 15 && !f.grid->loadingMore(); }));
        QVERIFY(!f.grid->hasMore());
        // Once the last page is in, even the very end of the list asks for nothing.
        f.grid->onScrolled(3000, 3000);
        QTest::qWait(20);
        QCOMPARE(f.pageRequests(), 3);
    }

    void onePageOnlyAsksForNothingMore()
    {
        PagesFixture f;
        QVERIFY(f.started(1));
        QVERIFY(!f.grid->hasMore());
        // Scrolled to the end with nothing to scroll, a single-page catalogue still sends no
        // request.
        f.grid->onScrolled(0, 0);
        QTest::qWait(20);
        QCOMPARE(f.pageRequests(), 1);
    }

    void tappingTheChosenChipReloadsIt()
    {
        PagesFixture f;
        QVERIFY(f.started());
        // Category 7's first answer has ids 20 and 21. The reload queued below has ids 30 and 31.
        f.backend.script("POST", kContents, PagesFixture::page(20, 2, 1, 1));
        f.grid->changeCategory(7);
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        f.backend.script("POST", kContents, PagesFixture::page(30, 2, 1, 1));
        // Choosing the already chosen chip reloads it rather than being ignored: loading turns on
        // and a third request goes out.
        f.grid->changeCategory(7);
        QVERIFY(f.grid->loading());
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        QCOMPARE(f.pageRequests(), 3);
        QCOMPARE(f.lastContentsBody(), obj(R"({"page":1,"page_size":6,"category_id":7,"type":"image"})"));
        QCOMPARE(ids(*f.grid->wallpapers()), QList<qint64>({30, 31}));
        QCOMPARE(f.grid->selectedCategory(), 7);

        // The all chip: no category in the request.
        f.backend.script("POST", kContents, PagesFixture::page(1, 6, 1, 2));
        // A null QVariant selects all. The body then has no category_id key at all, not a null
        // one.
        f.grid->changeCategory(QVariant::fromValue(nullptr));
        QVERIFY(waitUntil([&] { return !f.grid->loading(); }));
        QCOMPARE(f.lastContentsBody(), obj(R"({"page":1,"page_size":6,"type":"image"})"));
        QCOMPARE(f.grid->selectedCategory(), std::nullopt);
    }

    // A slow answer for a category the user has left never lands in the grid.
    void answersOfAnAbandonedCategoryAreDropped()
    {
        PagesFixture f;
        QVERIFY(f.started());
        f.backend.script("POST", kContents, PagesFixture::page(100, 6, 2, 3, 300)); // more of "all"
        // Asks for page 2 of all directly, without any scroll event.
        f.grid->loadMore();
        QVERIFY(f.grid->loadingMore());
        f.backend.script("POST", kContents, PagesFixture::page(200, 6, 1, 2, 200)); // category 7, slow
        // Switching while page 2 of all is still in flight. Its late answer must not be appended
        // to the new category's list.
        f.grid->changeCategory(7);
        f.backend.script("POST", kContents, PagesFixture::page(300, 3, 1, 1)); // category 8, fast
        f.grid->changeCategory(8);
        // Four requests in all: the first page, page 2 of all, category 7 and category 8.
        QVERIFY(waitUntil([&] { return f.pageRequests() == 4 && !f.grid->loading(); }));
        QTest::qWait(400); // both slow answers have arrived
        // Only category 8's three ids. Neither page 2 of all nor the category 7 page was applied,
        // even though both arrived later.
        QCOMPARE(ids(*f.grid->wallpapers()), QList<qint64>({300, 301, 302}));
        QCOMPARE(f.grid->selectedCategory(), 8);
        // hasMore and both loading flags reflect category 8's single page, not the dropped
        // answers.
        QVERIFY(!f.grid->hasMore());
        QVERIFY(!f.grid->loadingMore());
        QVERIFY(!f.grid->loading());
    }

    void openingRecordsAViewAndSharesTheList()
    {
        PagesFixture f;
        QVERIFY(f.started());
        // Every POST under /api/v1/contents/ gets code 0, so view records succeed whatever the id.
        f.backend.scriptPrefix("POST", QStringLiteral("/api/v1/contents/"), FakeReply::json(obj(R"({"code":0})")));
        // openWallpaper takes an id. Id 4 is the fourth item, so the viewer receives index 3.
        f.grid->openWallpaper(4);
        QVERIFY(f.backend.waitForRequest("POST", QStringLiteral("/api/v1/contents/4/view")));
        QCOMPARE(f.ctx.navigator.lastRoute(), QStringLiteral("/wallpaper-viewer"));
        const QVariantMap argument = f.ctx.navigator.routes.last().argument.toMap();
        QCOMPARE(argument.value(QStringLiteral("list")).value<QObject *>(), f.grid->wallpapers());
        QCOMPARE(argument.value(QStringLiteral("index")).toInt(), 3);
        f.grid->openWallpaper(999); // not in the list: the first page
        QCOMPARE(f.ctx.navigator.routes.last().argument.toMap().value(QStringLiteral("index")).toInt(), 0);
    }

    void viewerPagesAndCountsViews()
    {
        PagesFixture f;
        QVERIFY(f.started());
        f.backend.scriptPrefix("POST", QStringLiteral("/api/v1/contents/"), FakeReply::json(obj(R"({"code":0})")));
        // Index 2 is the third wallpaper, id 3.
        auto v = f.viewer(2);
        QCOMPARE(v->currentIndex(), 2);
        QCOMPARE(v->currentTitle(), QStringLiteral("壁纸3"));
        QVERIFY(v->infoVisible());
        v->toggleInfoVisibility();
        QVERIFY(!v->infoVisible());
        // Turning to index 5 shows id 6 and records a view for that id.
        v->onPageChanged(5);
        QCOMPARE(v->currentTitle(), QStringLiteral("壁纸6"));
        QVERIFY(f.backend.waitForRequest("POST", QStringLiteral("/api/v1/contents/6/view")));
        v->onPageChanged(9); // past the end
        // The index stays at 5, the last of the six items.
        QCOMPARE(v->currentIndex(), 5);
    }

    // Reading maxZoom(1280, 800, 1000, 2000) as page size then picture size: the fit scale is
    // min(1280/1000, 800/2000) = 0.4 and the cover scale is max(1.28, 0.4) = 1.28. The ratio 1.28
    // / 0.4 = 3.2 multiplies the base 2.5.
    void zoomRange()
    {
        // A tall picture on a wide page: covering needs 3.2 times the fitted size.
        QCOMPARE(WallpaperViewerPageState::maxZoom(1280, 800, 1000, 2000), 2.5 * 3.2);
        // A picture with the same shape as the page needs no cover factor, which leaves the base
        // 2.5.
        QCOMPARE(WallpaperViewerPageState::maxZoom(1000, 2000, 1000, 2000), 2.5);
        QCOMPARE(WallpaperViewerPageState::maxZoom(1280, 800, 0, 0), 2.5); // size not known yet
        QCOMPARE(WallpaperViewerPageState::minZoom, 0.8);
    }

    void likes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<qint64>("likes");     // in the grid's list afterwards
        QTest::addColumn<int>("message");      // Message
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("liked");
        // Wallpaper id 2 starts at 3 likes. A count in the reply replaces it, a reply without one
        // adds one, and any refusal or failure leaves 3.
        QTest::newRow("count from the server") << FakeReply::json(obj(R"({"code":0,"data":{"likes":42}})"))
                                               << qint64(42) << int(Message::Liked) << QStringLiteral("点赞成功") << true;
        QTest::newRow("count plus one") << FakeReply::json(obj(R"({"code":0,"data":{}})")) << qint64(4)
                                        << int(Message::Liked) << QStringLiteral("点赞成功") << true;
        // A non-zero code is refused silently, with no message. An HTTP failure shows the server's
        // message after a fixed prefix.
        QTest::newRow("refused quietly") << FakeReply::json(obj(R"({"code":7,"message":"no"})")) << qint64(3)
                                         << int(Message::None) << QString() << false;
        QTest::newRow("failed") << FakeReply::json(obj(R"({"message":"busy"})"), 500) << qint64(3)
                                << int(Message::LikeFailed) << QStringLiteral("点赞失败: busy") << false;
    }
    void likes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(qint64, likes);
        QFETCH(int, message);
        QFETCH(QString, text);
        QFETCH(bool, liked);
        PagesFixture f;
        // Chinese interface, so the message texts compared below are the Chinese ones.
        f.ctx.navigator.uiLanguage = UiLanguage::Zh;
        QVERIFY(f.started());
        // Index 1 is wallpaper id 2, hence the like path used below.
        auto v = f.viewer(1);
        // The delay keeps the first request pending while the second tap arrives.
        reply.delayMs = 100;
        f.backend.script("POST", QStringLiteral("/api/v1/contents/2/like"), reply);
        v->likeWallpaper();
        v->likeWallpaper(); // a second tap while the first is on its way
        // The second tap is ignored while the first is pending, so only one request reaches the
        // server.
        QVERIFY(waitUntil([&] { return f.backend.requestsTo(QStringLiteral("/api/v1/contents/2/like")).size() == 1; }));
        // 250 ms covers the 100 ms reply and leaves time to apply it.
        QTest::qWait(250);
        QCOMPARE(f.grid->wallpapers()->items().at(1).likes, likes);
        // After flush, the model's row must show the same count as the list item.
        f.grid->wallpapers()->model()->flush();
        QCOMPARE(f.grid->wallpapers()->model()->get(1).value(QStringLiteral("likes")).toLongLong(), likes);
        QCOMPARE(int(v->messageKind()), message);
        QCOMPARE(v->messageText(), text);
        QCOMPARE(v->currentLiked(), liked);

        // Liked once in this viewer: the next tap says so and sends nothing.
        v->likeWallpaper();
        QTest::qWait(20);
        // Only a like that succeeded is remembered. A refused or failed one lets the next tap send
        // again, which makes two requests.
        if (liked) {
            QCOMPARE(v->messageKind(), Message::AlreadyLiked);
            QCOMPARE(v->messageText(), QStringLiteral("已经点过赞了"));
            QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/v1/contents/2/like")).size(), 1);
        } else {
            QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/v1/contents/2/like")).size(), 2);
        }
        // A new viewer starts with nobody liked.
        QVERIFY(!f.viewer(1)->currentLiked());
    }

    void downloadSavesIntoTheWallpapersFolder()
    {
        PagesFixture f;
        QVERIFY(f.started());
        auto v = f.viewer(0);
        // A PNG body behind an address ending in .jpg, delayed 100 ms so the second tap below
        // arrives while downloading is still true.
        FakeReply png = FakeReply::text(WallpaperFixture::picture("png"));
        png.delayMs = 100;
        f.backend.script("GET", QStringLiteral("/media/wallpapers/w1.jpg"), png);
        v->downloadWallpaper();
        QVERIFY(v->downloading());
        v->downloadWallpaper(); // the dialog holds the page: nothing more
        QVERIFY(waitUntil([&] { return !v->downloading(); }));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/media/wallpapers/w1.jpg")).size(), 1);
        QCOMPARE(v->messageKind(), Message::Saved);
        // The name joins wallpaper id 1 and the fixture clock's milliseconds, so the expected path
        // can be built exactly.
        const QString expected = f.documents() + QStringLiteral("/Wallpapers/壁纸_1_%1.jpg")
                                                     .arg(f.ctx.clock.now().toMSecsSinceEpoch());
        QCOMPARE(v->savedPath(), expected);
        QCOMPARE(v->savedFolder(), f.documents() + QStringLiteral("/Wallpapers"));
        QFile saved(expected);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("\xFF\xD8\xFF"));
        QCOMPARE(v->messageDurationMs(), 6000);

        // Opening the folder that was just saved launches it and keeps the Saved message.
        v->openFileFolder(v->savedFolder());
        QCOMPARE(f.launched, QList<QUrl>{QUrl::fromLocalFile(v->savedFolder())});
        QCOMPARE(v->messageKind(), Message::Saved);
        // Documents lies outside the Wallpapers folder, so nothing is launched and the message
        // turns to a failure.
        v->openFileFolder(f.documents());
        QCOMPARE(f.launched.size(), 1);
        QCOMPARE(v->messageKind(), Message::OpenFolderFailed);
        QCOMPARE(v->messageText(), QStringLiteral("Failed to open folder"));
    }

    void downloadFailures()
    {
        PagesFixture f;
        QVERIFY(f.started());
        // No picture address: no dialog, no request.
        WallpaperContent bare;
        bare.id = 77;
        // The bare item is appended as the seventh, at index 6, with no picture address.
        f.grid->wallpapers()->append({bare});
        auto v = f.viewer(6);
        QSignalSpy downloading(v.get(), &WallpaperViewerPageState::downloadingChanged);
        v->downloadWallpaper();
        QCOMPARE(v->messageKind(), Message::DownloadFailed);
        // downloadingChanged never fired: the failure happens before any download starts.
        QCOMPARE(downloading.size(), 0);

        // The server has no such picture.
        v->onPageChanged(0);
        f.backend.script("GET", QStringLiteral("/media/wallpapers/w1.jpg"), FakeReply::text("gone", 404));
        // The serial rises with each new message, so waiting on it catches a message even when its
        // kind matches the previous one, DownloadFailed.
        const int before = v->messageSerial();
        v->downloadWallpaper();
        QVERIFY(waitUntil([&] { return v->messageSerial() > before; }));
        QCOMPARE(v->messageKind(), Message::DownloadFailed);
        QCOMPARE(v->messageText(), QStringLiteral("Download failed"));
        QVERIFY(!v->downloading());
        QVERIFY(f.logText().contains(QStringLiteral("下载壁纸失败: 临时文件为空")));
        // A failed download creates no Wallpapers folder.
        QVERIFY(!QFileInfo::exists(f.documents() + QStringLiteral("/Wallpapers")));

        // The Documents folder cannot hold the Wallpapers folder (a file is in the way).
        QDir().mkpath(f.documents());
        // A plain file named Wallpapers, so no folder can be created at that path.
        QFile blocker(f.documents() + QStringLiteral("/Wallpapers"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.backend.script("GET", QStringLiteral("/media/wallpapers/w1.jpg"), FakeReply::text("bytes"));
        v->downloadWallpaper();
        // The wait is on the kind, because the previous message was DownloadFailed and differs
        // from SaveFailed.
        QVERIFY(waitUntil([&] { return v->messageKind() == Message::SaveFailed; }));
        QVERIFY(v->messageText().startsWith(QStringLiteral("Save failed: ")));
        QVERIFY(f.logText().contains(QStringLiteral("保存文件失败: ")));
    }
};

QTEST_GUILESS_MAIN(WallpaperPagesTest)
#include "test_wallpaper_pages.moc"
