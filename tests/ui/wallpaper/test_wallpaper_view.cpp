// The wallpaper grid and viewer as the user sees them: the grid with its chips and
// counts, no data, further pages on scrolling; the viewer with and without its bars,
// zoomed, the download dialog and the saved message; a like seen in the grid on return.
#include "services/wallpaper/folder_launcher.h"
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The listing endpoint; the view and like posts share it as a prefix.
const QString kContents = u"/api/v1/contents"_s;

// Paints a solid picture with a lighter circle of width / 2 at a quarter of each side, for example
// 135 across at (67, 120) in a 270x480 thumbnail, and encodes it in the given format.
QByteArray picture(int width, int height, QColor colour, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(colour.lighter(160));
    p.drawEllipse(QRect(width / 4, height / 4, width / 2, width / 2));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Likes are 10 + id, so wallpaper 1 shows 11 in the grid and the scripted like below raises it to
// 12. Every wallpaper is 1080x1920.
QJsonObject wallpaper(int id)
{
    return {{u"id"_s, id},
            {u"title"_s, u"太极山水 %1"_s.arg(id)},
            {u"file_path"_s, u"/media/wallpapers/w%1.png"_s.arg(id)},
            {u"thumbnail"_s, u"/media/thumbs/w%1.jpg"_s.arg(id)},
            {u"width"_s, 1080},
            {u"height"_s, 1920},
            {u"views"_s, 100 + id},
            {u"likes"_s, 10 + id}};
}

// Builds ids first to first + count - 1 with a total of pages * 6; for example page(7, 6, 2, 2)
// gives ids 7 to 12 as page 2 of 2 with a total of 12.
FakeReply page(int first, int count, int number, int pages)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(wallpaper(first + i));
    return FakeReply::json({{u"code"_s, 0},
                            {u"data"_s, QJsonObject{{u"list"_s, list}, {u"page"_s, number},
                                                    {u"total_pages"_s, pages}, {u"total"_s, pages * 6}}}});
}

} // namespace

// One harness and backend serve every slot. HOME is pointed at a temporary folder so downloads
// land where the test can list them, and opening a folder is recorded instead of performed.
class WallpaperViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    // Read at construction, before initTestCase replaces HOME.
    QByteArray oldHome = qgetenv("HOME");
    FakeBackend backend;
    std::unique_ptr<ViewHarness> h;
    // Each URL the app asked to open, in order.
    QList<QUrl> launched;

    // Goes to /home, then to menu index 2, and counts as at the grid once the first cell exists.
    bool atGrid()
    {
        h->navigator->pushNamedAndRemoveAll(u"/home"_s);
        if (!QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s && h->stackSettled(); }, 5000))
            return false;
        h->menu->setCurrentIndex(2);
        return QTest::qWaitFor([&] { return h->findItem(u"wallpaperCell0"_s) != nullptr; }, 5000);
    }
    QQuickItem *grid() const { return h->findItem(u"wallpaperGrid"_s); }
    // Gives -1 when there is no grid, so a missing grid is not mistaken for an empty one.
    int gridCount() const { return grid() ? grid()->property("count").toInt() : -1; }
    // True once any thumbnail item exists, within 5 s.
    bool thumbnailsShown()
    {
        return QTest::qWaitFor([&] {
            return h->findItem(u"wallpaperThumb"_s) != nullptr;
        }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Saved files are later looked for under this HOME, in Documents/Wallpapers.
        qputenv("HOME", home.path().toUtf8());
        // Records the URL and reports success without opening anything.
        FolderLauncher::setLauncherForTests([this](const QUrl &url) {
            launched << url;
            return true;
        });
        backend.setDefault("POST", u"/api/v1/categories"_s,
                       FakeReply::json({{u"code"_s, 0},
                                        {u"data"_s, QJsonObject{{u"list"_s, QJsonArray{
                                            QJsonObject{{u"id"_s, 7}, {u"name"_s, u"山水"_s}},
                                            QJsonObject{{u"id"_s, 8}, {u"name"_s, u"八卦"_s}},
                                            QJsonObject{{u"id"_s, 9}, {u"name"_s, u"符箓"_s}}}}}}}));
        // Page 1 of 2 by default, so the grid ends with a spinner cell.
        backend.setDefault("POST", kContents, page(1, 6, 1, 2));
        // Colours cycle by (id - 1) % 6, so wallpaper 7 matches wallpaper 1.
        const QColor colours[] = {"#3E6B48", "#7A4B2A", "#2F4E7A", "#6B2F5C", "#8A7A2E", "#2E7A78"};
        for (int id = 1; id <= 12; ++id) {
            const QColor c = colours[(id - 1) % 6];
            // A thumbnail and a full picture for ids 1 to 12, covering both pages.
            backend.setDefault("GET", u"/media/thumbs/w%1.jpg"_s.arg(id), FakeReply::text(picture(270, 480, c, "jpg")));
            backend.setDefault("GET", u"/media/wallpapers/w%1.png"_s.arg(id), FakeReply::text(picture(540, 960, c, "png")));
        }
        // Views and likes get a bare success unless a slot scripts the exact path.
        backend.scriptPrefix("POST", kContents + u"/"_s, FakeReply::json({{u"code"_s, 0}}));

        // Left at 1% for the slots; viewerLikeAndDownload raises it for a while and puts 0.01
        // back.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        h->ctx.pointAt(backend.url());
        QVERIFY(h->start());
        QVERIFY(h->waitPastSplash());
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
    }
    void cleanupTestCase()
    {
        // The harness goes first, then the launcher override and HOME.
        h.reset();
        FolderLauncher::setLauncherForTests({});
        qputenv("HOME", oldHome);
        Timing::setScale(1.0);
    }

    void gridInEveryLook()
    {
        QVERIFY(atGrid());
        QVERIFY(thumbnailsShown());
        // Six cells and the spinner, because page 1 is not the last.
        QCOMPARE(gridCount(), 6);
        QVERIFY(h->findItem(u"wallpaperMoreSpinner"_s));
        // Chip 0 is All, so chip 2 is the second category.
        QCOMPARE(h->textOf(u"wallpaperChip2"_s), u"八卦"_s);
        h->everyLook({
            .shot = u"wallpaper-grid"_s,
            .texts = {{u"wallpaperChip0"_s, u"全部"_s, u"全部"_s, u"All"_s},
                      {{}, u"道教壁纸"_s, u"道教壁紙"_s, u"Taoist Screens"_s}},
        });
        QVERIFY(h->warnings.isEmpty());
    }

    void scrollingNearTheEndLoadsTheNextPage()
    {
        QVERIFY(atGrid());
        backend.script("POST", kContents, page(7, 6, 2, 2));
        const int before = int(backend.requestsTo(kContents).size());
        QQuickItem *g = grid();
        QVERIFY(g);
        // Scrolls so the bottom edge of the view is at the end of the content.
        g->setProperty("contentY", g->property("contentHeight").toReal() - g->height());
        QVERIFY(QTest::qWaitFor([&] { return gridCount() == 12; }, 5000));
        // The end of the grid asked for one page only.
        QCOMPARE(int(backend.requestsTo(kContents).size()), before + 1);
        QTRY_VERIFY(!h->findItem(u"wallpaperMoreSpinner"_s)); // last page: no spinner cell
        h->setLook({false, UiLanguage::Zh});
        ViewHarness::settle();
        h->grab(u"wallpaper-grid-end-light-zh"_s);
        // Back to the top for the next slot.
        g->setProperty("contentY", 0);
    }

    void emptyCategoryShowsNoData()
    {
        QVERIFY(atGrid());
        // A success with an empty list and no page fields.
        backend.script("POST", kContents, FakeReply::json({{u"code"_s, 0}, {u"data"_s, QJsonObject{{u"list"_s, QJsonArray{}}}}}));
        QVERIFY(h->click(u"wallpaperChip3"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"wallpaperNoData"_s) != nullptr; }, 5000));
        h->everyLook({
            .shot = u"wallpaper-nodata"_s,
            .texts = {{u"wallpaperNoData"_s, u"暂无数据"_s, u"暫無數據"_s, u"No data available"_s},
                      {u"wallpaperChip0"_s, u"全部"_s, u"全部"_s, u"All"_s}},
        });
        QVERIFY(h->warnings.isEmpty());
    }

    void viewerLikeAndDownload()
    {
        // From here page 1 is also the last, so the grid has no more to load.
        backend.setDefault("POST", kContents, page(1, 6, 1, 1));
        QVERIFY(atGrid());
        QVERIFY(thumbnailsShown());
        // 10 + 1 likes for wallpaper 1.
        QCOMPARE(h->textOf(u"wallpaperLikes0"_s), u"11"_s);
        QVERIFY(h->click(u"wallpaperCell0"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/wallpaper-viewer"_s && h->stackSettled(); }, 5000));
        // Opening the viewer counts a view for id 1.
        QVERIFY(backend.waitForRequest("POST", kContents + u"/1/view"_s));
        QQuickItem *picture0 = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            picture0 = h->findItem(u"wallpaperPicture0"_s);
            return picture0 && picture0->property("status").toInt() == 1;
        }, 5000));
        ViewHarness::settle();
        QCOMPARE(h->textOf(u"wallpaperTitle"_s), u"太极山水 1"_s);
        h->setLook({true, UiLanguage::Zh});
        h->grab(u"wallpaper-viewer-info-dark-zh"_s);

        // Ctrl + wheel zooms in, up to the limit; a double click goes back to the fitted size.
        const QPoint centre(h->window->width() / 2, h->window->height() / 2);
        // Three Ctrl+wheel steps of one notch (120) each.
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(centre, h->window->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(h->window, &wheel);
        }
        QTRY_VERIFY(picture0->property("zoom").toReal() > 1.5);
        // Zoom never goes past its maximum.
        QVERIFY(picture0->property("zoom").toReal() <= picture0->property("maxZoom").toReal());
        ViewHarness::settle();
        h->grab(u"wallpaper-viewer-zoomed-dark-zh"_s);
        // A double click goes back to zoom 1.0.
        QTest::mouseDClick(h->window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(picture0->property("zoom").toReal(), 1.0);

        // A single click hides the bars.
        QTest::qWait(600);
        // The first click hides the bars; the second brings them back.
        QTest::mouseClick(h->window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!h->findItem(u"wallpaperInfoBar"_s));
        h->grab(u"wallpaper-viewer-noinfo-dark-zh"_s);
        QTest::mouseClick(h->window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(h->findItem(u"wallpaperInfoBar"_s));

        // Sideways by arrow keys and by the plain wheel; each page shown counts a view.
        QTest::keyClick(h->window, Qt::Key_Right);
        QTRY_COMPARE(h->textOf(u"wallpaperTitle"_s), u"太极山水 2"_s);
        QVERIFY(backend.waitForRequest("POST", kContents + u"/2/view"_s));
        // A plain wheel step downwards moves on to wallpaper 3.
        QWheelEvent down(centre, h->window->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(h->window, &down);
        QTRY_COMPARE(h->textOf(u"wallpaperTitle"_s), u"太极山水 3"_s);
        // Two steps left from 3 lead back to 1.
        QTest::keyClick(h->window, Qt::Key_Left);
        QTest::keyClick(h->window, Qt::Key_Left);
        QTRY_COMPARE(h->textOf(u"wallpaperTitle"_s), u"太极山水 1"_s);
        QTRY_VERIFY(h->stackSettled());
        ViewHarness::settle();

        // Like: the message, and the count the grid will show.
        backend.script("POST", kContents + u"/1/like"_s, FakeReply::json({{u"code"_s, 0}, {u"data"_s, QJsonObject{{u"likes"_s, 12}}}}));
        Timing::setScale(10); // messages stay while they are looked at
        QVERIFY(h->click(u"wallpaperLike"_s));
        // The scripted reply's success shows the message.
        QTRY_COMPARE(h->textOf(u"wallpaperMessageText"_s), u"点赞成功"_s);
        h->grab(u"wallpaper-viewer-liked-dark-zh"_s);

        // Download: the dialog while the picture arrives, then the saved message.
        FakeReply slow = FakeReply::text(::picture(540, 960, QColor("#3E6B48"), "png"));
        slow.delayMs = 1500;
        backend.script("GET", u"/media/wallpapers/w1.png"_s, slow);
        QVERIFY(h->click(u"wallpaperDownload"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"wallpaperDownloadingText"_s) != nullptr; }, 3000));
        ViewHarness::settle(300);
        h->setLook({false, UiLanguage::En});
        h->grab(u"wallpaper-viewer-downloading-light-en"_s);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"wallpaperOpenFolder"_s) != nullptr; }, 5000));
        QTRY_VERIFY(!h->findItem(u"wallpaperDownloadingText"_s)); // the dialog closes
        // The expected folder under the temporary HOME.
        const QDir folder(home.path() + u"/Documents/Wallpapers"_s);
        const QStringList saved = folder.entryList(QDir::Files);
        // Exactly one file was saved, named with the wallpaper's id.
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().startsWith(u"壁纸_1_"_s) && saved.first().endsWith(u".jpg"_s));
        // The message shows the full path of the saved file.
        QVERIFY(h->textOf(u"wallpaperSavedPath"_s).endsWith(folder.filePath(saved.first())));
        h->everyLook({
            .shot = u"wallpaper-viewer-saved"_s,
            .texts = {{u"wallpaperMessageText"_s, u"保存成功"_s, u"保存成功"_s, u"Save Successful"_s},
                      {u"wallpaperOpenFolder"_s, u"打开文件夹"_s, u"開啟資料夾"_s, u"Open Folder"_s}},
        });
        QVERIFY(h->click(u"wallpaperOpenFolder"_s));
        // Open Folder sent the folder's URL, and nothing else, to the launcher.
        QCOMPARE(launched, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        // Durations back to 1% for the rest of the run.
        Timing::setScale(0.01);

        // Back in the grid, the like counts.
        QVERIFY(h->click(u"wallpaperBack"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s && h->stackSettled(); }, 5000));
        // The grid shows the 12 likes from the like reply without a new count being scripted.
        QTRY_COMPARE(h->textOf(u"wallpaperLikes0"_s), u"12"_s);
        QVERIFY2(h->warnings.isEmpty(), qPrintable(h->warnings.join(u'\n')));
    }
};

QTEST_MAIN(WallpaperViewTest)
#include "test_wallpaper_view.moc"
