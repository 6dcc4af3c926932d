// The video pages as the user sees them, on the fake backend serving a real WebM and
// cover pictures: the grid with chips, badges and counts, more at its end, the
// playback sheet, the player playing and failing, the feed paged by the keyboard,
// and the grid's failure and no-data views.
#include "services/video/video_service.h"
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The listing endpoint that the grid's first load, Retry, F5, paging and the return from the
// player all POST to; the slots count requests to it to prove that a fetch happened exactly once.
const QString kContents = u"/api/v1/contents"_s;

// Builds one listing entry. The cover cycles through three files by id % 3, so id 4 asks for
// t1.jpg and only t0 to t2 need serving. The duration is 60 * id + 5, so id 1 gives 65 and id 3
// gives 185.
QJsonObject video(int id, bool withDuration = true)
{
    QJsonObject v{{u"id"_s, id},
                  {u"title"_s, id == 1 ? u"武当山晨练太极拳：一套完整的二十四式教学"_s : u"Video %1"_s.arg(id)},
                  {u"file_path"_s, u"/media/videos/v%1.webm"_s.arg(id)},
                  {u"thumbnail"_s, u"/media/thumbs/t%1.jpg"_s.arg(id % 3)},
                  {u"views"_s, 100 + id},
                  {u"likes"_s, id * 3},
                  {u"description"_s, u"清晨的山间，一位道长演示太极。"_s}};
    // Leaving the duration out gives a card whose duration badge must stay hidden; serveCatalogue
    // leaves it out for id 2 only.
    if (withDuration)
        v.insert(u"duration"_s, 60 * id + 5);
    // Only odd ids carry a category name, so card 1 shows one and card 2, checked below, does not.
    if (id % 2)
        v.insert(u"category_name"_s, u"太极"_s);
    return v;
}

// Wraps a list in the success envelope (code 0) with its page number and last page; when page
// equals lastPage the grid has nothing more to ask for. The total of 9 fits the six of page 1 plus
// the three of page 2 used in gridSheetAndPlayer.
FakeReply page(const QJsonArray &list, int page, int lastPage)
{
    return FakeReply::json({{u"code"_s, 0},
                            {u"data"_s, QJsonObject{{u"list"_s, list},
                                                    {u"page"_s, page},
                                                    {u"total_pages"_s, lastPage},
                                                    {u"total"_s, 9}}}});
}

// Paints a 300x400 solid picture with a white ring and encodes it as JPEG in memory, so the fake
// backend serves real image bytes that the cards can decode.
QByteArray cover(QColor colour)
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 8));
    p.drawEllipse(QPoint(150, 200), 80, 80);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// One backend and one harness serve every slot. Both are set up once in initTestCase, so each slot
// first brings the app back to a known page itself, and cleanup fails a slot that logged any
// warning.
class VideoViewsTest : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    // Created only after every backend reply and TMPDIR are in place, and destroyed first in
    // cleanupTestCase.
    std::unique_ptr<ViewHarness> h;
    // Serves as TMPDIR for the app's downloads and holds the encoded sample.webm.
    QTemporaryDir temp;
    // Read when the object is constructed, before initTestCase overwrites TMPDIR, so
    // cleanupTestCase can put back the value the run started with.
    QByteArray oldTmp = qgetenv("TMPDIR");
    // The encoded sample's bytes. Every path under /media/videos/ serves them, and so does the
    // second backend in the redirect slot.
    QByteArray webm;

    // Reaches the media player through the page's mediaPlayer property. It is null while the
    // player page is not on screen, so the waits call it again on each poll instead of keeping a
    // pointer.
    QObject *player() const
    {
        QQuickItem *page = h->findItem(u"videoPlayerPage"_s);
        return page ? page->property("mediaPlayer").value<QObject *>() : nullptr;
    }
    // Clears the stack down to /home and waits up to 5 s for that route and a settled stack,
    // whatever page the previous slot left open.
    bool atHome()
    {
        h->navigator->pushNamedAndRemoveAll(u"/home"_s);
        // The route alone is not enough: a stack still animating would swallow clicks and keys
        // sent right after.
        return QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s && h->stackSettled(); }, 5000);
    }
    // Three categories and a first page of six videos marked as page 1 of 2. Because a second page
    // exists, reaching the grid's end asks for more.
    void serveCatalogue()
    {
        backend.setDefault("POST", u"/api/v1/categories"_s,
                           FakeReply::json({{u"code"_s, 0},
                                            {u"data"_s, QJsonObject{{u"list"_s, QJsonArray{
                                                QJsonObject{{u"id"_s, 1}, {u"name"_s, u"太极"_s}},
                                                QJsonObject{{u"id"_s, 2}, {u"name"_s, u"养生"_s}},
                                                QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Meditation"_s}}}}}}}));
        QJsonArray first;
        // Video 2 is the only one built without a duration.
        for (int id = 1; id <= 6; ++id)
            first.append(video(id, id != 2));
        // Set as the default, not scripted, so every later load of page 1 (F5, the return from the
        // player, Retry) gets the same six.
        backend.setDefault("POST", kContents, page(first, 1, 2));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Downloads go to a temporary directory of this run.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // The sample is made with GStreamer's command-line tool; QSKIP in initTestCase skips every
        // slot of the class, and all of them need the harness.
        const QString gst = QStandardPaths::findExecutable(u"gst-launch-1.0"_s);
        if (gst.isEmpty())
            QSKIP("gst-launch-1.0 is needed to make the sample video");
        const QString file = temp.filePath(u"sample.webm"_s);
        QProcess encode;
        // 150 buffers at 30 frames per second make a 5-second 320x240 VP8 WebM, long enough for
        // the playback position to pass the 800 ms checked later.
        encode.start(gst, {u"-q"_s, u"videotestsrc"_s, u"num-buffers=150"_s, u"pattern=ball"_s, u"!"_s,
                           u"video/x-raw,width=320,height=240,framerate=30/1"_s, u"!"_s, u"vp8enc"_s,
                           u"deadline=1"_s, u"!"_s, u"webmmux"_s, u"!"_s, u"filesink"_s, u"location="_s + file});
        // A hung encoder fails here after 60 s instead of stalling the run.
        QVERIFY(encode.waitForFinished(60000));
        QFile sample(file);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        webm = sample.readAll();
        // A file of 1000 bytes or fewer means the pipeline wrote no usable video.
        QVERIFY(webm.size() > 1000);

        FakeReply media = FakeReply::text(webm);
        media.headers = {{"Content-Type", "video/webm"}};
        // Any path under this prefix gets the sample with a WebM content type, so each file_path
        // that video() builds resolves.
        backend.scriptPrefix("GET", u"/media/videos/"_s, media);
        // Three colours for t0 to t2, the covers that id % 3 picks.
        const QColor colours[] = {QColor(0x4E, 0x6E, 0x5D), QColor(0x8D, 0x5B, 0x4C), QColor(0x3F, 0x51, 0xB5)};
        for (int i = 0; i < 3; ++i) {
            FakeReply picture = FakeReply::text(cover(colours[i]));
            picture.headers = {{"Content-Type", "image/jpeg"}};
            backend.setDefault("GET", u"/media/thumbs/t%1.jpg"_s.arg(i), picture);
        }
        // Answered so the reachability probe gets a reply from the fake backend.
        backend.setDefault("GET", u"/api/ping"_s, FakeReply::text("pong"));
        // View and like posts under the contents path get a bare success; slots wait on the exact
        // path with waitForRequest.
        backend.scriptPrefix("POST", u"/api/v1/contents/"_s, FakeReply::json({{u"code"_s, 0}}));

        // Durations are scaled to 1% while the app starts and gets past its splash, then set back
        // to 1.0 once start-up is done.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        // Pointed at the fake backend before start, so the app's first requests already go there.
        h->ctx.pointAt(backend.url());
        // The probe must not call a local answer slow.
        h->ctx.preferences->setBool(u"low_bandwidth_mode"_s, false);
        QVERIFY(h->start());
        QVERIFY(h->waitPastSplash());
        // Shortcuts act in the active window only.
        h->window->requestActivate();
        // F5, F11 and Escape are sent in the slots below and only reach an active window.
        QVERIFY(QTest::qWaitForWindowActive(h->window));
        // A session token is stored after start-up, before any slot loads content.
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
        Timing::setScale(1.0);
    }
    void cleanupTestCase()
    {
        // The harness is destroyed before the video service is reset and TMPDIR restored.
        h.reset();
        VideoService::resetForTests();
        qputenv("TMPDIR", oldTmp);
        Timing::setScale(1.0);
    }
    void init()
    {
        // The harness is null when initTestCase skipped or failed before creating it.
        if (h)
            h->warnings.clear();
        // Reset at the start of each slot so one slot's state cannot answer another slot's
        // requests.
        VideoService::resetForTests();
    }
    void cleanup()
    {
        // Runs after the slot body, so any warning logged anywhere in the slot fails it.
        if (h)
            QVERIFY2(h->warnings.isEmpty(), qPrintable(h->warnings.join(u'\n')));
    }

    // A catalogue that did not come is said, with Retry, under the chips; "No data
    // available" is kept for a list the server said is empty.
    void failureAndNoData()
    {
        serveCatalogue();
        // A single 502 HTML reply answers the first request and the default answers the Retry
        // below; the test relies on that order.
        backend.script("POST", kContents, FakeReply::text("<html><body>Bad gateway</body></html>", 502));
        QVERIFY(atHome());
        // Index 3 of the menu is the video page here.
        h->menu->setCurrentIndex(3);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoGridError"_s); }, 5000));
        QVERIFY(h->findItem(u"videoCategoryChips"_s));
        // A failed fetch must show its own view, not the empty-list message.
        QVERIFY(!h->findItem(u"videoNoData"_s));
        h->everyLook({.shot = u"video-page-load-failed"_s,
                      .texts = {{u"videoGridRetry"_s, u"重试"_s, u"重試"_s, u"Retry"_s}}});
        QVERIFY(h->click(u"videoGridRetry"_s));
        // Card 3 appearing shows the default page arrived after Retry.
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoCard_3"_s); }, 5000));
        QVERIFY(!h->findItem(u"videoGridError"_s));

        // A successful but empty list that is the only page: the case where the server says there
        // is nothing.
        backend.script("POST", kContents, page({}, 1, 1));
        // Picking a chip fetches again, and the scripted empty page answers.
        QVERIFY(h->click(u"videoCategoryChip3"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoNoData"_s); }, 5000));
        QVERIFY(!h->findItem(u"videoGridError"_s));
        h->everyLook({.shot = u"video-page-no-data"_s,
                      .texts = {{u"videoNoData"_s, u"暂无数据"_s, u"暫無數據"_s, u"No data available"_s}}});
        // Leaves the first tab selected for the next slot.
        h->menu->setCurrentIndex(0);
    }

    void gridSheetAndPlayer()
    {
        serveCatalogue();
        QVERIFY(atHome());
        h->menu->setCurrentIndex(3);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoCard_3"_s); }, 5000));
        // Six cards, the whole of page 1.
        QTRY_COMPARE(h->findItem(u"videoGrid"_s)->property("count").toInt(), 6);
        // Covers in place before the pictures are taken.
        QTest::qWait(800);
        // Card 1 has a duration and shows the badge; card 2 has none and hides it, and as an even
        // id it hides the category too.
        QVERIFY(h->findItem(u"videoCard_1"_s)->findChild<QQuickItem *>(u"videoDurationBadge"_s)->isVisible());
        QVERIFY(!h->findItem(u"videoCard_2"_s)->findChild<QQuickItem *>(u"videoDurationBadge"_s)->isVisible());
        QVERIFY(!h->findItem(u"videoCard_2"_s)->findChild<QQuickItem *>(u"videoCardCategory"_s)->isVisible());
        // A false return from everyLook ends the slot here.
        if (!h->everyLook({.shot = u"video-page"_s,
                           .texts = {{{}, u"全部视频"_s, u"全部影片"_s, u"All Videos"_s}}}))
            return;

        // F5 asks for page 1 afresh, past the cache.
        const auto before = backend.requestsTo(kContents).size();
        QTest::keyClick(h->window, Qt::Key_F5);
        QVERIFY(QTest::qWaitFor([&] { return backend.requestsTo(kContents).size() == before + 1; }, 5000));
        // The overlay going away marks the refresh as done before the grid is scrolled.
        QTRY_VERIFY(!h->findItem(u"videoLoadingOverlay"_s));

        // The very end of the grid asks for page 2, once.
        QJsonArray second;
        for (int id = 7; id <= 9; ++id)
            second.append(video(id));
        // Page 2 of 2 with ids 7 to 9; after it the grid holds the envelope's total of 9.
        backend.script("POST", kContents, page(second, 2, 2));
        QQuickItem *grid = h->findItem(u"videoGrid"_s);
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        // Card 9 may not be instantiated even at the end of the view, so a count of 9 also ends
        // the wait.
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoCard_9"_s) || grid->property("count").toInt() == 9; }, 5000));
        // Exactly 9: page 2 was appended once, not twice.
        QCOMPARE(grid->property("count").toInt(), 9);
        // Back to the top so card 1 is on screen for the click.
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        h->settle();

        // A card: its view counted, the sheet with the two ways.
        QVERIFY(h->click(u"videoCard_1"_s));
        // Opening a card posts a view for its id before the sheet appears.
        QVERIFY(backend.waitForRequest("POST", u"/api/v1/contents/1/view"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"normalPlaybackEntry"_s); }, 5000));
        h->settle();
        if (!h->everyLook({.shot = u"video-play-sheet"_s,
                           .texts = {{{}, u"普通播放"_s, u"普通播放"_s, u"Normal Playback"_s},
                                     {{}, u"竖屏滑动播放"_s, u"豎屏滑動播放"_s, u"Vertical Swipe Playback"_s}}}))
            return;
        QVERIFY(h->click(u"normalPlaybackEntry"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/video-player"_s && h->stackSettled(); }, 5000));

        // The file arrives and plays: its position moves on.
        QVERIFY(QTest::qWaitFor([&] { return player() && player()->property("position").toLongLong() > 800; }, 15000));
        // A local-file source shows the download finished and the player reads it from the
        // temporary directory.
        QVERIFY(player()->property("source").toUrl().isLocalFile());
        QVERIFY(h->findItem(u"videoBox"_s)->property("ratio").toReal() == 1);
        // Two of the four looks are grabbed here, one light and one dark.
        h->setLook({false, UiLanguage::Zh});
        h->grab(u"video-player-light-zh"_s);
        h->setLook({true, UiLanguage::En});
        h->grab(u"video-player-dark-en"_s);

        // Back: the grid again, page 1 only, asked afresh.
        const auto asked = backend.requestsTo(kContents).size();
        QTest::keyClick(h->window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s && h->stackSettled(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return backend.requestsTo(kContents).size() == asked + 1; }, 5000));
        QTRY_COMPARE(h->findItem(u"videoGrid"_s)->property("count").toInt(), 6);
        h->menu->setCurrentIndex(0);
    }

    void playerFullScreenAndError()
    {
        // A name of its own: a file of the same name in the temporary folder would play.
        backend.setDefault("GET", u"/media/broken/missing.webm"_s, FakeReply::text("gone", 404));
        // Video 1 with its path changed to the one that returns 404.
        QJsonObject broken = video(1);
        broken.insert(u"file_path"_s, u"/media/broken/missing.webm"_s);
        QVERIFY(h->openOverHome(u"/video-player"_s, broken.toVariantMap()));
        // Up to 15 s for the 404 to turn into the error view.
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoPlaybackError"_s); }, 15000));
        if (!h->everyLook({.shot = u"video-player-error"_s,
                           .texts = {{u"videoErrorText"_s, u"视频播放错误"_s, u"影片播放錯誤"_s, u"Error playing video"_s},
                                     {u"videoRetry"_s, u"重试"_s, u"重試"_s, u"Retry"_s}}}))
            return;

        // F11 in, Escape out of full screen first, then off the page.
        QTest::keyClick(h->window, Qt::Key_F11);
        // In full screen the bar is hidden and the exit button shows.
        QTRY_COMPARE(h->window->visibility(), QWindow::FullScreen);
        QVERIFY(!h->findItem(u"videoPlayerBar"_s));
        QVERIFY(h->findItem(u"videoExitFullScreen"_s));
        // The first Escape only leaves full screen and the route stays; the second leaves the
        // page.
        QTest::keyClick(h->window, Qt::Key_Escape);
        QTRY_VERIFY(h->window->visibility() != QWindow::FullScreen);
        QCOMPARE(h->navigator->currentRoute(), u"/video-player"_s);
        QTRY_VERIFY(h->findItem(u"videoPlayerBar"_s));
        QTest::keyClick(h->window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s; }, 5000));
    }

    // A video whose address redirects to another host: the download refuses it, and the
    // player, which falls back to the network address, is held to the same rule: the
    // other host never hears of it and the page ends in its error view.
    void playerNeverFollowsARedirectElsewhere()
    {
        // A second backend on its own address. It serves the real sample, so a player that reached
        // it could play, and the error view can only come from refusing the redirect.
        FakeBackend other;
        FakeReply media = FakeReply::text(webm);
        media.headers = {{"Content-Type", "video/webm"}};
        other.setDefault("GET", u"/beacon.webm"_s, media);
        // The absolute address on the other host, used as the redirect target.
        const QByteArray away = (other.url() + u"/beacon.webm"_s).toLatin1();
        // A 302 whose Location points at the other host.
        backend.setDefault("GET", u"/media/away/v.webm"_s, FakeReply{.status = 302, .headers = {{"Location", away}}});
        QJsonObject moved = video(1);
        moved.insert(u"file_path"_s, u"/media/away/v.webm"_s);
        QVERIFY(h->openOverHome(u"/video-player"_s, moved.toVariantMap()));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoPlaybackError"_s); }, 15000));
        // Neither the download nor the player sent anything to the other host.
        QVERIFY(other.requests().isEmpty());
        // The original address was asked for, so the error does not come from never trying.
        QVERIFY(!backend.requestsTo(u"/media/away/v.webm"_s).isEmpty());
        QTest::keyClick(h->window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s; }, 5000));
    }

    void feedPagedByKeys()
    {
        serveCatalogue();
        // Starts at video 4 with a null category.
        QVERIFY(h->openOverHome(u"/video-feed"_s, QVariantMap{{u"video"_s, video(4).toVariantMap()},
                                                               {u"categoryId"_s, QVariant()}}));
        // The feed goes full screen by itself.
        QTRY_COMPARE(h->window->visibility(), QWindow::FullScreen);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoFeedSlide0"_s)
                                             && h->findItem(u"videoFeedSlide0"_s)->findChild<QQuickItem *>(u"videoFeedPlayer"_s); },
                                15000));
        QTest::qWait(1000);
        h->setLook({true, UiLanguage::Zh});
        h->grab(u"video-feed-dark-zh"_s);

        QQuickItem *pager = h->findItem(u"videoFeedPager"_s);
        // Page 1 holds six videos including video 4, so a count of 6 means the starting video is
        // not added a second time.
        QCOMPARE(pager->property("count").toInt(), 6); // the starting video once
        // PageDown and Down move forward one slide, Up moves back one.
        QTest::keyClick(h->window, Qt::Key_PageDown);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 1);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"videoFeedSlide1"_s)
                                             && h->findItem(u"videoFeedSlide1"_s)->findChild<QQuickItem *>(u"videoFeedPlayer"_s); },
                                15000));
        QTest::keyClick(h->window, Qt::Key_Down);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 2);
        QTest::keyClick(h->window, Qt::Key_Up);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 1);
        // A double click likes the video with a heart where it was clicked.
        QTest::qWait(800);
        // The like request names id 1, which shows the video that slide 1 holds.
        QTest::mouseDClick(h->window, Qt::LeftButton, {}, QPoint(400, 300));
        QVERIFY(backend.waitForRequest("POST", u"/api/v1/contents/1/like"_s));
        QTRY_VERIFY(h->findItem(u"videoFeedHeart"_s));
        QTest::qWait(400);
        h->setLook({false, UiLanguage::En});
        h->grab(u"video-feed-second-light-en"_s);
        // The heart goes away on its own within 3 s.
        QTRY_VERIFY_WITH_TIMEOUT(!h->findItem(u"videoFeedHeart"_s), 3000);
        // The like is remembered in preferences under the video's id.
        QCOMPARE(h->ctx.preferences->getBool(u"video_liked_1"_s), true);

        // Escape leaves full screen and then the feed.
        QTest::keyClick(h->window, Qt::Key_Escape);
        QTRY_VERIFY(h->window->visibility() != QWindow::FullScreen);
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s; }, 5000));
    }
};

QTEST_MAIN(VideoViewsTest)
#include "test_video_views.moc"
