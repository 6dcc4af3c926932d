// The wallpaper record and service: reading the catalogue, views and likes, the
// download to the temporary directory and saving into the user's Wallpapers folder.
#include "wallpaper_fixture.h"

#include "services/wallpaper/wallpaper_service.h"
#include "utils/app_error.h"

#include <QDirIterator>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>

namespace {
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }
// Every test goes through the one shared service instance.
WallpaperService &service() { return WallpaperService::instance(); }

// Every file below a folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    // Subfolders are walked and hidden and system files are included, so a stray file anywhere
    // under the folder fails a comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // Sorted so that lists compare by content regardless of the iterator's order.
    out.sort();
    return out;
}
} // namespace

class WallpaperServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordReadsAndWrites()
    {
        // Tags of mixed JSON types all become strings, and a null thumbnail reads as no value.
        const WallpaperContent w = WallpaperContent::fromJson(obj(R"({"id":5,"category_id":7,"title":"太极",
            "type":"image","file_path":"/media/w5.jpg","thumbnail":null,"file_size":1024,"width":1080,
            "height":1920,"tags":["道",3,true],"views":9,"likes":2,"created_at":"2024-05-01T08:30:00Z"})"));
        QCOMPARE(w.id, 5);
        QCOMPARE(w.categoryId, 7);
        QCOMPARE(w.thumbnail, std::nullopt);
        QCOMPARE(w.width, 1080);
        QCOMPARE(w.tags, QStringList({QStringLiteral("道"), QStringLiteral("3"), QStringLiteral("true")}));
        // The timestamp is compared in UTC, whatever zone it was read in.
        QCOMPARE(w.createdAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
        // Writing a record and reading it back gives an equal record.
        QCOMPARE(WallpaperContent::fromJson(w.toJson()), w);
        QCOMPARE(w.toString(), QStringLiteral("WallpaperContent{id: 5, title: 太极, type: image}"));

        // No size from the server: 0 by 0, written back as 0; every other key as null.
        const WallpaperContent bare = WallpaperContent::fromJson(obj(R"({"id":1})"));
        QCOMPARE(bare.width, 0);
        QCOMPARE(bare.height, 0);
        const QJsonObject json = bare.toJson();
        QCOMPARE(json.value(QStringLiteral("width")), QJsonValue(0));
        QCOMPARE(json.value(QStringLiteral("height")), QJsonValue(0));
        // Missing counts and dates are written back as JSON null, a missing title as an empty
        // string, and duration not at all.
        QVERIFY(json.value(QStringLiteral("likes")).isNull());
        QVERIFY(json.value(QStringLiteral("created_at")).isNull());
        QCOMPARE(json.value(QStringLiteral("title")), QJsonValue(QString()));
        QVERIFY(!json.contains(QStringLiteral("duration")));
    }

    void recordRefusesWrongTypes_data()
    {
        // Each row has one key of the wrong JSON type. Only id is required, but any key that is
        // present must have the right type.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("id missing") << QByteArray(R"({"title":"x"})");
        QTest::newRow("id as text") << QByteArray(R"({"id":"5"})");
        QTest::newRow("width as text") << QByteArray(R"({"id":5,"width":"1080"})");
        // 19.5 is refused as a size; a whole number is needed.
        QTest::newRow("height fraction") << QByteArray(R"({"id":5,"height":19.5})");
        QTest::newRow("title number") << QByteArray(R"({"id":5,"title":12})");
        QTest::newRow("file_path list") << QByteArray(R"({"id":5,"file_path":["a"]})");
        QTest::newRow("tags object") << QByteArray(R"({"id":5,"tags":{"a":1}})");
        QTest::newRow("likes text") << QByteArray(R"({"id":5,"likes":"2"})");
        // A date given as a number is refused rather than read as seconds.
        QTest::newRow("created_at number") << QByteArray(R"({"id":5,"created_at":1700000000})");
    }
    void recordRefusesWrongTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, WallpaperContent::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void pagesOfImages()
    {
        WallpaperFixture f;
        f.backend.script("POST", QStringLiteral("/api/v1/contents"), WallpaperFixture::page(1, 6, 1, 3));
        // Two replies queued for the same path, used in order by the two calls below.
        f.backend.script("POST", QStringLiteral("/api/v1/contents"),
                         FakeReply::json(obj(R"({"code":0,"data":{"list":[{"id":9}]}})")));
        // Called without arguments, the request is for page 1 with no category, as the first
        // recorded body shows.
        const WallpaperPageResult first = runTask(service().getWallpapers());
        QCOMPARE(first.list.size(), 6);
        QCOMPARE(first.list.at(2).id, 3);
        QCOMPARE(first.currentPage, 1);
        QCOMPARE(first.lastPage, 3);
        QCOMPARE(first.total, 18);
        // Without paging keys: page 1 of 1.
        const WallpaperPageResult bare = runTask(service().getWallpapers(7, 2));
        QCOMPARE(bare.list.size(), 1);
        // Without paging keys the result reads as page 1 of 1 with total 0, even though page 2 was
        // asked for.
        QCOMPARE(bare.currentPage, 1);
        QCOMPARE(bare.lastPage, 1);
        QCOMPARE(bare.total, 0);
        // Bodies are compared as raw text, so key order counts as well as content.
        QCOMPARE(f.contentRequests(),
                 QStringList({QStringLiteral(R"({"page":1,"page_size":6,"type":"image"})"),
                              QStringLiteral(R"({"page":2,"page_size":6,"category_id":7,"type":"image"})")}));
    }

    void failedPagesAreEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A list sent alongside a non-zero code is ignored.
        QTest::newRow("code not 0") << 200 << QByteArray(R"({"code":5,"data":{"list":[{"id":1}],"page":2}})");
        QTest::newRow("no data") << 200 << QByteArray(R"({"code":0})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})");
        // One item with a bad id spoils the whole page, not just that wallpaper.
        QTest::newRow("a wallpaper with a text id") << 200 << QByteArray(R"({"code":0,"data":{"list":[{"id":"1"}],"page":2,"total_pages":3}})");
        QTest::newRow("list not a list") << 200 << QByteArray(R"({"code":0,"data":{"list":"x","page":2}})");
    }
    void failedPagesAreEmpty()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        WallpaperFixture f;
        f.backend.script("POST", QStringLiteral("/api/v1/contents"), FakeReply::json(QJsonDocument::fromJson(body).object(), status));
        const WallpaperPageResult page = runTask(service().getWallpapers(7, 2));
        // Every failure returns the default result, which writes out as an empty page 1 of 1.
        QCOMPARE(page, WallpaperPageResult{});
        QCOMPARE(page.toJson(), obj(R"({"list":[],"current_page":1,"last_page":1,"total":0})"));
        // An answer the server refused with its code is no failure to log.
        QCOMPARE(f.logText().contains(QStringLiteral("获取壁纸内容列表失败")), QTest::currentDataTag() != QLatin1String("code not 0")
                                                                          && QTest::currentDataTag() != QLatin1String("no data"));
    }

    void categoriesOfImages()
    {
        WallpaperFixture f;
        // Three replies for three calls: two categories, then data with no list, then a 503.
        f.backend.script("POST", QStringLiteral("/api/v1/categories"), WallpaperFixture::categories());
        f.backend.script("POST", QStringLiteral("/api/v1/categories"), FakeReply::json(obj(R"({"code":0,"data":{}})")));
        f.backend.script("POST", QStringLiteral("/api/v1/categories"), FakeReply::json(obj(R"({"message":"down"})"), 503));
        const QList<Category> list = runTask(service().getCategories());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).name, QStringLiteral("八卦"));
        // Data without a list reads as empty and, unlike the 503, is not logged.
        QVERIFY(runTask(service().getCategories()).isEmpty());
        QVERIFY(!f.logText().contains(QStringLiteral("获取壁纸栏目列表失败")));
        QVERIFY(runTask(service().getCategories()).isEmpty());
        QVERIFY(f.logText().contains(QStringLiteral("获取壁纸栏目列表失败")));
        // Categories are requested by type and parent_id, with the parent given as the string "0".
        QCOMPARE(f.contentRequests(QStringLiteral("/api/v1/categories")).first(),
                 QStringLiteral(R"({"parent_id":"0","type":"image"})"));
    }

    void viewsAndLikes()
    {
        WallpaperFixture f;
        f.backend.script("POST", QStringLiteral("/api/v1/contents/4/view"), FakeReply::json(obj(R"({"message":"no"})"), 500));
        // A failed view record is logged but does not throw, so runTask returns normally.
        runTask(service().recordWallpaperView(4)); // swallowed
        QVERIFY(f.logText().contains(QStringLiteral("记录壁纸浏览次数失败")));

        // The reply comes back as it is, also with a code the caller must judge.
        f.backend.script("POST", QStringLiteral("/api/v1/contents/4/like"),
                         FakeReply::json(obj(R"({"code":3,"message":"already"})")));
        WallpaperContent w;
        w.id = 4;
        // likeWallpaper returns the body even when the code is 3; only an HTTP failure throws.
        QCOMPARE(runTask(service().likeWallpaper(w)).value(QStringLiteral("code")).toInt(), 3);
        f.backend.script("POST", QStringLiteral("/api/v1/contents/4/like"), FakeReply::json(obj(R"({"message":"busy"})"), 500));
        // The thrown error's text is the server's message.
        QCOMPARE(thrownText(service().likeWallpaper(w)), QStringLiteral("busy"));
        QVERIFY(f.logText().contains(QStringLiteral("壁纸点赞失败")));
    }

    void downloadsIntoItsOwnTempFolder()
    {
        WallpaperFixture f;
        f.backend.script("GET", QStringLiteral("/media/wallpapers/w1.jpg"), FakeReply::text("first"));
        f.backend.script("GET", QStringLiteral("/media/wallpapers/w1.jpg"), FakeReply::text("second"));
        // A relative address with no leading slash and with a query string. The file is named
        // after the last path segment alone.
        const std::optional<QString> file = runTask(service().downloadToTemp(QStringLiteral("media/wallpapers/w1.jpg?v=2")));
        QVERIFY(file);
        QCOMPARE(*file, QDir::tempPath() + QStringLiteral("/lumora-wallpapers/w1.jpg"));
        // Always fetched again; the second replaces the first.
        QCOMPARE(runTask(service().downloadToTemp(f.backend.url() + QStringLiteral("/media/wallpapers/w1.jpg"))), file);
        QFile saved(*file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("second"));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/media/wallpapers/w1.jpg")).size(), 2);
        // Nothing else is left in the temporary directory: no partial file and no second copy.
        QCOMPARE(filesUnder(QDir::tempPath()), QStringList{QStringLiteral("lumora-wallpapers/w1.jpg")});
    }

    // Names the server puts in an address never choose where the file goes.
    void hostileNamesStayInside_data()
    {
        // Each address ends in something that is not a plain file name once decoded. Every one
        // must be replaced by a generated name starting with wallpaper-.
        QTest::addColumn<QString>("path");
        QTest::newRow("encoded parent steps") << QStringLiteral("/media/..%2F..%2Fevil.jpg");
        QTest::newRow("backslashes") << QStringLiteral("/media/..%5C..%5Cevil.jpg");
        QTest::newRow("dot dot") << QStringLiteral("/media/x/..");
        QTest::newRow("dot") << QStringLiteral("/media/.");
        QTest::newRow("empty") << QStringLiteral("/media/");
        QTest::newRow("drive letter") << QStringLiteral("/media/C:evil.jpg");
        QTest::newRow("control character") << QStringLiteral("/media/evil%0A.jpg");
        QTest::newRow("device name") << QStringLiteral("/media/NUL.jpg");
    }
    void hostileNamesStayInside()
    {
        QFETCH(QString, path);
        WallpaperFixture f;
        // Any GET is answered with a body, so every row's download succeeds.
        f.backend.scriptPrefix("GET", QStringLiteral("/"), FakeReply::text("picture"));
        const QString address = f.backend.url() + path;
        // tempFileName is checked on its own, before any download.
        QVERIFY(WallpaperService::tempFileName(address).startsWith(QStringLiteral("wallpaper-")));
        const std::optional<QString> file = runTask(service().downloadToTemp(address));
        QVERIFY(file);
        // The file lands directly in the wallpaper temp folder, whatever the address held.
        QCOMPARE(QFileInfo(*file).absolutePath(), QDir::tempPath() + QStringLiteral("/lumora-wallpapers"));
        QVERIFY(QFileInfo(*file).fileName().startsWith(QStringLiteral("wallpaper-")));
        QCOMPARE(filesUnder(QDir::tempPath()), QStringList{QStringLiteral("lumora-wallpapers/") + QFileInfo(*file).fileName()});
        // No file was written into the fixture's directory by way of parent steps.
        QVERIFY(!QFileInfo::exists(f.ctx.dir.filePath(QStringLiteral("evil.jpg"))));
    }

    // Only a whole picture with status 200 becomes a file; an earlier one stays as it was.
    void incompleteDownloadsLeaveNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("log");
        // A 4096-byte body whose reply is cut short.
        FakeReply cut = FakeReply::text(QByteArray(4096, 'x'));
        cut.cutAfter = 100;
        QTest::newRow("cut body") << cut << QStringLiteral("下载壁纸到临时目录失败: ");
        QTest::newRow("not found") << FakeReply::text("missing", 404) << QStringLiteral("下载壁纸失败: HTTP 404");
        QTest::newRow("server error") << FakeReply::text("oops", 500) << QStringLiteral("下载壁纸失败: HTTP 500");
        // No valid HTTP answer at all (a dropped connection Qt would quietly send again).
        QTest::newRow("no answer") << FakeReply::text({}, 0) << QStringLiteral("下载壁纸到临时目录失败: ");
    }
    void incompleteDownloadsLeaveNothing()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, log);
        WallpaperFixture f;
        f.backend.script("GET", QStringLiteral("/media/fresh.jpg"), reply);
        // Each row returns nullopt and leaves no file, not even a partial one.
        QCOMPARE(runTask(service().downloadToTemp(QStringLiteral("/media/fresh.jpg"))), std::nullopt);
        QVERIFY(f.logText().contains(log));
        QCOMPARE(filesUnder(QDir::tempPath()), QStringList{});

        f.backend.script("GET", QStringLiteral("/media/kept.jpg"), FakeReply::text("whole"));
        QVERIFY(runTask(service().downloadToTemp(QStringLiteral("/media/kept.jpg"))));
        // The same failure at an address that was already downloaded. The earlier whole file must
        // stay untouched.
        f.backend.script("GET", QStringLiteral("/media/kept.jpg"), reply);
        QCOMPARE(runTask(service().downloadToTemp(QStringLiteral("/media/kept.jpg"))), std::nullopt);
        QCOMPARE(filesUnder(QDir::tempPath()), QStringList{QStringLiteral("lumora-wallpapers/kept.jpg")});
        QFile kept(QDir::tempPath() + QStringLiteral("/lumora-wallpapers/kept.jpg"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("whole"));
    }

    // A picture's download follows a redirect only within its own host.
    void downloadsFollowRedirectsWithinTheirHost_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host: followed") << false;
        QTest::newRow("other host: never asked") << true;
    }
    void downloadsFollowRedirectsWithinTheirHost()
    {
        QFETCH(bool, otherHost);
        WallpaperFixture f;
        // A second fake server that plays the part of another host.
        FakeBackend other;
        other.setDefault("GET", QStringLiteral("/beacon.jpg"), FakeReply::text("elsewhere"));
        f.backend.setDefault("GET", QStringLiteral("/media/real.jpg"), FakeReply::text("picture"));
        // An absolute URL on the other server, or a path on the first one.
        const QByteArray target = otherHost ? (other.url() + QStringLiteral("/beacon.jpg")).toLatin1()
                                            : QByteArray("/media/real.jpg");
        // The first server answers 302 with the chosen target in Location.
        f.backend.setDefault("GET", QStringLiteral("/media/moved.jpg"),
                             FakeReply{.status = 302, .headers = {{"Location", target}}});
        const std::optional<QString> file = runTask(service().downloadToTemp(QStringLiteral("/media/moved.jpg")));
        // A redirect within the same host yields the file; one to another host yields nothing.
        QCOMPARE(bool(file), !otherHost);
        // The other server receives no request in either row, so the redirect is refused before it
        // is followed.
        QVERIFY(other.requests().isEmpty());
    }

    void savesAsJpegInTheWallpapersFolder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("convert"); // false: saved byte for byte
        // JPEG is kept byte for byte, PNG and BMP are re-encoded, and bytes that no image reader
        // understands are saved unchanged.
        QTest::newRow("jpeg kept") << WallpaperFixture::picture("jpg", QImage::Format_RGB32) << false;
        QTest::newRow("png converted") << WallpaperFixture::picture("png") << true;
        QTest::newRow("bmp converted") << WallpaperFixture::picture("bmp") << true;
        QTest::newRow("unreadable kept") << QByteArray("not a picture at all") << false;
    }
    void savesAsJpegInTheWallpapersFolder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, convert);
        WallpaperFixture f;
        // The source file is written into the fixture's directory, outside Documents.
        const QString download = f.ctx.dir.filePath(QStringLiteral("download.bin"));
        QFile in(download);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        in.close();

        // The folder does not exist yet, so saveToWallpapers has to create it.
        QVERIFY(!QFileInfo::exists(f.documents() + QStringLiteral("/Wallpapers")));
        // Wallpaper id 42 and millisecond time 1700000000123 together form the file name.
        const QString path = service().saveToWallpapers(download, 42, 1700000000123);
        QCOMPARE(path, f.documents() + QStringLiteral("/Wallpapers/壁纸_42_1700000000123.jpg"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray written = saved.readAll();
        if (convert) {
            QVERIFY(written.startsWith("\xFF\xD8\xFF"));
            QImage image;
            // The converted bytes must load as JPG.
            QVERIFY(image.loadFromData(written, "JPG"));
            // The picture's dimensions survive conversion: 24 by 16.
            QCOMPARE(image.size(), QSize(24, 16));
        } else {
            QCOMPARE(written, bytes);
        }
        // Saved again: a second file beside the first, in the same folder.
        service().saveToWallpapers(download, 42, 1700000000999);
        QCOMPARE(filesUnder(f.documents()),
                 QStringList({QStringLiteral("Wallpapers/壁纸_42_1700000000123.jpg"),
                              QStringLiteral("Wallpapers/壁纸_42_1700000000999.jpg")}));
    }

    void savingAMissingDownloadFails()
    {
        WallpaperFixture f;
        // A missing source throws GeneralError and creates neither folder nor file.
        QVERIFY_THROWS_EXCEPTION(GeneralError, service().saveToWallpapers(f.ctx.dir.filePath(QStringLiteral("gone")), 1, 2));
        QCOMPARE(filesUnder(f.documents()), QStringList{});
    }

    void opensOnlyItsOwnFolder()
    {
        WallpaperFixture f;
        const QString own = service().getWallpaperSaveDirectory();
        QCOMPARE(own, f.documents() + QStringLiteral("/Wallpapers"));
        QDir(f.documents()).mkpath(QStringLiteral("Other"));
        // A link inside the own folder that points outside it.
        QFile::link(f.documents() + QStringLiteral("/Other"), f.documents() + QStringLiteral("/Wallpapers/link"));

        using O = WallpaperService::FolderOpen;
        // A trailing slash still counts as the folder itself.
        QCOMPARE(service().openSaveFolder(own + QStringLiteral("/")), O::Opened);
        // Each of these is refused: the parent, a sibling, a path stepping out through .., a link
        // leading out, an outside absolute path, an empty string and a relative name.
        for (const QString &other : {f.documents(), f.documents() + QStringLiteral("/Other"),
                                     own + QStringLiteral("/../Other"), own + QStringLiteral("/link"),
                                     QStringLiteral("/etc"), QString(), QStringLiteral("missing")})
            QCOMPARE(service().openSaveFolder(other), O::Refused);
        // Only the one accepted call reached the launcher, and it went as a local-file URL.
        QCOMPARE(f.launched, QList<QUrl>{QUrl::fromLocalFile(own)});
        QVERIFY(f.launched.first().isLocalFile());
        // Refusals are logged with the path that was asked for.
        QVERIFY(f.logText().contains(QStringLiteral("无法打开文件夹: /etc")));

        // With the launcher reporting failure, the folder is accepted but the result is Failed
        // rather than Refused.
        f.launcherAnswer = false;
        QCOMPARE(service().openSaveFolder(own), O::Failed);
    }
};

QTEST_GUILESS_MAIN(WallpaperServiceTest)
#include "test_wallpaper_service.moc"
