/*
 * Tests the media catalogue calls (content pages, categories, views, likes and addresses) on a
 * database freshly seeded for every test function and every data row; no files are generated, so
 * sizes and paths come only from the seed. init() builds a new data dir, library and seed, and
 * cleanup() removes the library before its connection. The seed holds 8 videos and 22 wallpapers,
 * 30 items in all, and every count below follows from those totals. Replies are checked through
 * the decoded envelope: code 0 and status true on success, and code equal to the HTTP status on
 * failure.
 */
#include "media/media_catalogue_setup.h"
#include "media/media_library.h"
#include "media/media_seed.h"
#include "media_test_fixture.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

// Catalogue calls against a seeded database (no files are generated here).
class TestMediaCatalogue : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaTestData> m_data;
    std::unique_ptr<MediaLibrary> m_library;

    // Asks for the top-level categories of one type and returns the id at the given index; an
    // index past the end gives 0, which callers reject with a check for a positive id.
    qint64 categoryId(const QString &type, int index)
    {
        const Decoded reply = decode(m_library->categories({{"parent_id", "0"}, {"type", type}}, {}, 0));
        return reply.data().value("list").toArray().at(index).toObject().value("id").toInteger();
    }

    // A page size of 100 covers all 30 seeded items, so a single page is enough; an id that is not
    // found gives an empty object.
    QJsonObject contentById(qint64 id, qint64 userId)
    {
        const Decoded reply = decode(m_library->contents({{"page", 1}, {"page_size", 100}}, {}, userId));
        for (const QJsonValue &item : reply.data().value("list").toArray()) {
            if (item.toObject().value("id").toInteger() == id)
                return item.toObject();
        }
        return {};
    }

private slots:
    // Runs before every row, so counters changed by one row never reach the next.
    void init()
    {
        m_data = std::make_unique<MediaTestData>();
        QVERIFY(m_data->isValid());
        m_library = std::make_unique<MediaLibrary>(m_data->dir(), m_data->connection());
        MediaCatalogueSetup catalogue(m_data->connection(), m_library->mediaDir());
        // The check before seeding proves the new database starts empty, and the check after
        // proves seed() marks it as seeded.
        QVERIFY(!catalogue.isSeeded());
        // 8 videos plus 22 wallpapers give the 30 items that every count below relies on.
        QVERIFY(catalogue.seed(MediaSeed::categories(), MediaSeed::videos() + MediaSeed::wallpapers()));
        QVERIFY(catalogue.isSeeded());
    }

    // The library goes first because it works through the connection that the data object removes.
    void cleanup()
    {
        m_library.reset();
        m_data.reset();
    }

    void paging_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("totalPages");

        // 8 videos, 22 wallpapers, 7 of them in the first image category.
        QTest::newRow("videos first page")
            << QJsonObject{{"page", 1}, {"page_size", 6}, {"type", "video"}} << 6 << 1 << 8 << 2;
        // 8 videos in pages of 6 leave 8 − 6 = 2 on page 2.
        QTest::newRow("videos last page")
            << QJsonObject{{"page", 2}, {"page_size", 6}, {"type", "video"}} << 2 << 2 << 8 << 2;
        // Past the end the list is empty, but the requested page number is still echoed and the
        // totals stay the same.
        QTest::newRow("past the last page")
            << QJsonObject{{"page", 3}, {"page_size", 6}, {"type", "video"}} << 0 << 3 << 8 << 2;
        // A page far too large still gives an empty 200 answer; page −1 here means the page fields
        // are not checked.
        QTest::newRow("far past the end")
            << QJsonObject{{"page", 4000000000000LL}, {"page_size", 100}} << 0 << -1 << 30 << 1;
        // 22 images in pages of 6 make 4 pages, the last holding 22 − 18 = 4.
        QTest::newRow("wallpapers last page")
            << QJsonObject{{"page", 4}, {"page_size", 6}, {"type", "image"}} << 4 << 4 << 22 << 4;
        // Without page fields the reply holds 10 items and 3 pages, ceil(22 / 10), so the defaults
        // are page 1 and size 10.
        QTest::newRow("default page and size") << QJsonObject{{"type", "image"}} << 10 << 1 << 22 << 3;
        QTest::newRow("every type") << QJsonObject{{"page", 1}, {"page_size", 100}} << 30 << 1 << 30 << 1;
        // Numbers sent as strings are accepted: page 2 of size 5 holds 5 items, and 22 / 5 rounds
        // up to 5 pages.
        QTest::newRow("numbers as text")
            << QJsonObject{{"page", "2"}, {"page_size", "5"}, {"type", "image"}} << 5 << 2 << 22 << 5;
        // A null category_id and a category_id of 0 both mean no category filter.
        QTest::newRow("null category means all")
            << QJsonObject{{"category_id", QJsonValue::Null}, {"page_size", 6}, {"type", "video"}} << 6 << 1
            << 8 << 2;
        QTest::newRow("category 0 means all")
            << QJsonObject{{"category_id", 0}, {"page_size", 6}, {"type", "image"}} << 6 << 1 << 22 << 4;
    }

    void paging()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, listSize);
        QFETCH(int, page);
        QFETCH(int, total);
        QFETCH(int, totalPages);

        const Decoded reply = decode(m_library->contents(body, {}, 0));
        QCOMPARE(reply.status, 200);
        // The default of −1 makes a missing code fail instead of reading as 0.
        QCOMPARE(reply.envelope.value("code").toInt(-1), 0);
        QCOMPARE(reply.envelope.value("status").toBool(), true);
        const QJsonObject data = reply.data();
        QCOMPARE(data.value("list").toArray().size(), listSize);
        // Skipped for rows whose page number is too large for an int to hold.
        if (page > 0) {
            QCOMPARE(data.value("page").toInt(), page);
            QCOMPARE(data.value("current_page").toInt(), page);
        }
        QCOMPARE(data.value("total").toInt(), total);
        QCOMPARE(data.value("total_pages").toInt(), totalPages);
        // last_page always carries the same value as total_pages.
        QCOMPARE(data.value("last_page").toInt(), totalPages);
        const QString type = body.value("type").toString();
        // Without a type filter, items of both types may appear.
        for (const QJsonValue &item : data.value("list").toArray()) {
            if (!type.isEmpty())
                QCOMPARE(item.toObject().value("type").toString(), type);
        }
    }

    // Walking the pages visits every item exactly once, in a stable order.
    void pagesPartitionTheCatalogue()
    {
        QList<qint64> seen;
        // Starts at 1 so the first page is always fetched; after that the bound comes from each
        // reply, 5 pages for 22 images in pages of 5.
        int lastPage = 1;
        for (int page = 1; page <= lastPage; ++page) {
            const QJsonObject data =
                decode(m_library->contents({{"page", page}, {"page_size", 5}, {"type", "image"}}, {}, 0))
                    .data();
            lastPage = data.value("last_page").toInt();
            for (const QJsonValue &item : data.value("list").toArray())
                seen.append(item.toObject().value("id").toInteger());
        }
        QCOMPARE(seen.size(), 22);
        // A set of the same size as the list shows no id appeared twice.
        QCOMPARE(QSet<qint64>(seen.begin(), seen.end()).size(), 22);
        // Pages follow ascending ids, so walking the pages in order yields a sorted list.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void categoryFilter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        // The counts are those of the seeded categories: the first top-level video category has 2
        // items, and the first and fourth image categories have 7 and 4.
        QTest::newRow("first video category") << "video" << 0 << 2;
        QTest::newRow("first image category") << "image" << 0 << 7;
        QTest::newRow("last image category") << "image" << 3 << 4;
    }

    void categoryFilter()
    {
        QFETCH(QString, type);
        QFETCH(int, index);
        QFETCH(int, expected);
        const qint64 category = categoryId(type, index);
        QVERIFY(category > 0);
        const QJsonObject data =
            decode(m_library->contents(
                       {{"page", 1}, {"page_size", 20}, {"category_id", category}, {"type", type}}, {}, 0))
                .data();
        QCOMPARE(data.value("total").toInt(), expected);
        for (const QJsonValue &item : data.value("list").toArray()) {
            // Every item reports the filtered category and carries its name.
            QCOMPARE(item.toObject().value("category_id").toInteger(), category);
            QVERIFY(!item.toObject().value("category_name").toString().isEmpty());
        }
        // A category of the other type holds nothing of this one.
        const QString other = type == "video" ? "image" : "video";
        const QJsonObject mixed =
            decode(m_library->contents(
                       {{"page", 1}, {"page_size", 20}, {"category_id", category}, {"type", other}}, {}, 0))
                .data();
        // A filter that matches nothing still reports one last page rather than 0.
        QCOMPARE(mixed.value("total").toInt(), 0);
        QCOMPARE(mixed.value("last_page").toInt(), 1);
    }

    void categoriesByTypeAndLanguage_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QUrlQuery>("query");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<int>("count");
        QTest::newRow("video, default language")
            << QJsonObject{{"parent_id", "0"}, {"type", "video"}} << QUrlQuery() << "太极功夫" << 4;
        QTest::newRow("image, English")
            << QJsonObject{{"parent_id", "0"}, {"type", "image"}, {"language", "en"}} << QUrlQuery()
            << "Yin-Yang & Bagua" << 4;
        // The language may come from the URL query instead of the body, and parent_id may be a
        // number instead of a string.
        QTest::newRow("traditional from the query") << QJsonObject{{"parent_id", 0}, {"type", "video"}}
                                                    << QUrlQuery("language=zh-TW") << "太極功夫" << 4;
        // The key "lang" with a locale-style value is also read, and without parent_id the top
        // level is still returned.
        QTest::newRow("locale spelling")
            << QJsonObject{{"type", "image"}, {"lang", "zh_Hant"}} << QUrlQuery() << "太極八卦" << 4;
        // Without a type, the 4 video and 4 image top-level categories come back together.
        QTest::newRow("every type") << QJsonObject{{"parent_id", "0"}} << QUrlQuery() << "太极功夫" << 8;
        // A parent with no children gives an empty list with status 200, not an error.
        QTest::newRow("children of a leaf")
            << QJsonObject{{"parent_id", "1"}} << QUrlQuery() << QString() << 0;
    }

    void categoriesByTypeAndLanguage()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QUrlQuery, query);
        QFETCH(QString, firstName);
        QFETCH(int, count);
        const Decoded reply = decode(m_library->categories(body, query, 0));
        QCOMPARE(reply.status, 200);
        const QJsonArray list = reply.data().value("list").toArray();
        QCOMPARE(list.size(), count);
        // Nothing further to check on an empty list.
        if (count == 0)
            return;
        QCOMPARE(list.first().toObject().value("name").toString(), firstName);
        for (const QJsonValue &value : list) {
            const QJsonObject category = value.toObject();
            if (body.contains("type"))
                QCOMPARE(category.value("type").toString(), body.value("type").toString());
            QCOMPARE(category.value("parent_id").toInteger(), 0);
            QVERIFY(category.value("children").isArray());
            // Cover images are always given as paths under /media/.
            QVERIFY(category.value("cover_image").toString().startsWith("/media/"));
        }
    }

    // Titles, category names and tags are all translated, while the order stays the same in both
    // languages, so the first items of the two lists are the same video.
    void contentTitlesFollowTheLanguage()
    {
        const QJsonObject en =
            decode(m_library->contents({{"type", "video"}, {"language", "en"}}, {}, 0)).data();
        const QJsonObject zh = decode(m_library->contents({{"type", "video"}}, {}, 0)).data();
        const QJsonObject firstEn = en.value("list").toArray().first().toObject();
        QCOMPARE(firstEn.value("title").toString(), "The Turning Taiji");
        QCOMPARE(firstEn.value("category_name").toString(), "Tai Chi");
        QCOMPARE(firstEn.value("tags").toArray().last().toString(), "Daoism");
        QCOMPARE(zh.value("list").toArray().first().toObject().value("title").toString(), "太极运转");
    }

    void invalidInput_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // Malformed values answer 422 and well-formed ids that do not exist answer 404; every row
        // uses user 1.
        QTest::newRow("page 0") << "contents" << QJsonObject{{"page", 0}} << 422;
        QTest::newRow("negative page") << "contents" << QJsonObject{{"page", -2}} << 422;
        QTest::newRow("page as word") << "contents" << QJsonObject{{"page", "two"}} << 422;
        // A fractional page is rejected rather than rounded.
        QTest::newRow("fractional page") << "contents" << QJsonObject{{"page", 1.5}} << 422;
        QTest::newRow("page as boolean") << "contents" << QJsonObject{{"page", true}} << 422;
        // 1e300 is a double too large for any integer, so it cannot be turned into a page.
        QTest::newRow("page too large for a number") << "contents" << QJsonObject{{"page", 1e300}} << 422;
        QTest::newRow("page size 0") << "contents" << QJsonObject{{"page_size", 0}} << 422;
        // Size 100 is accepted elsewhere and 101 is refused, so 100 is the largest page size.
        QTest::newRow("page size too large") << "contents" << QJsonObject{{"page_size", 101}} << 422;
        QTest::newRow("page size as list") << "contents" << QJsonObject{{"page_size", QJsonArray{6}}} << 422;
        QTest::newRow("unknown type") << "contents" << QJsonObject{{"type", "audio"}} << 422;
        QTest::newRow("type as number") << "contents" << QJsonObject{{"type", 5}} << 422;
        // A type must be exactly one of the known words; any other text, quotes included, is
        // refused.
        QTest::newRow("quote in type") << "contents" << QJsonObject{{"type", "video' OR '1'='1"}} << 422;
        QTest::newRow("category as sentence")
            << "contents" << QJsonObject{{"category_id", "1 OR 1=1"}} << 422;
        QTest::newRow("negative category") << "contents" << QJsonObject{{"category_id", -3}} << 422;
        QTest::newRow("unknown category") << "contents" << QJsonObject{{"category_id", 9999}} << 404;
        QTest::newRow("parent as word") << "categories" << QJsonObject{{"parent_id", "root"}} << 422;
        // The parent id arrives as a string, is read as a number, and is then not found.
        QTest::newRow("unknown parent") << "categories" << QJsonObject{{"parent_id", "9999"}} << 404;
        QTest::newRow("type as object") << "categories" << QJsonObject{{"type", QJsonObject{}}} << 422;
    }

    void invalidInput()
    {
        QFETCH(QString, call);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const MediaReply reply =
            call == "contents" ? m_library->contents(body, {}, 1) : m_library->categories(body, {}, 1);
        const Decoded decoded = decode(reply);
        QCOMPARE(decoded.status, status);
        // The default of true makes a missing status field fail.
        QCOMPARE(decoded.envelope.value("status").toBool(true), false);
        // On failure the envelope's code repeats the HTTP status, while on success it is 0.
        QCOMPARE(decoded.envelope.value("code").toInt(), status);
        QVERIFY(!decoded.envelope.value("message").toString().isEmpty());
        // Errors are answered as JSON, like successes.
        QVERIFY(header(reply, "Content-Type").startsWith("application/json"));
    }

    void viewAndLikeRejectUnknownContent_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("user");
        QTest::addColumn<int>("viewStatus");
        QTest::addColumn<int>("likeStatus");
        QTest::newRow("id 0") << qint64(0) << qint64(1) << 404 << 404;
        QTest::newRow("negative id") << qint64(-5) << qint64(1) << 404 << 404;
        QTest::newRow("unknown id") << qint64(99999) << qint64(1) << 404 << 404;
        // Viewing needs no user, so user 0 is accepted; liking with user 0 answers 401.
        QTest::newRow("like without a user") << qint64(1) << qint64(0) << 200 << 401;
    }

    void viewAndLikeRejectUnknownContent()
    {
        QFETCH(qint64, id);
        QFETCH(qint64, user);
        QFETCH(int, viewStatus);
        QFETCH(int, likeStatus);
        QCOMPARE(decode(m_library->view(id, user)).status, viewStatus);
        QCOMPARE(decode(m_library->like(id, user)).status, likeStatus);
    }

    void viewsAndLikesPersist()
    {
        // Id 3 is one of the seeded items.
        const qint64 id = 3;
        const QJsonObject before = contentById(id, 1);
        const qint64 views = before.value("views").toInteger();
        const qint64 likes = before.value("likes").toInteger();
        QCOMPARE(before.value("is_liked").toBool(), false);

        QCOMPARE(decode(m_library->view(id, 1)).data().value("views").toInteger(), views + 1);
        // A view by user 0 counts the same as one by a signed-in user.
        QCOMPARE(decode(m_library->view(id, 0)).data().value("views").toInteger(), views + 2);

        const Decoded first = decode(m_library->like(id, 1));
        QCOMPARE(first.envelope.value("code").toInt(-1), 0);
        QCOMPARE(first.data().value("likes").toInteger(), likes + 1);
        QCOMPARE(first.data().value("already_liked").toBool(), false);
        // A second like by the same user is accepted and changes nothing.
        const Decoded again = decode(m_library->like(id, 1));
        QCOMPARE(again.envelope.value("code").toInt(-1), 0);
        QCOMPARE(again.data().value("likes").toInteger(), likes + 1);
        QCOMPARE(again.data().value("already_liked").toBool(), true);
        // A like by another user counts on top of the first.
        QCOMPARE(decode(m_library->like(id, 2)).data().value("likes").toInteger(), likes + 2);

        // The library is dropped before reopen() closes its connection, then rebuilt on the new
        // one, as a server restart would do.
        m_library.reset();
        m_data->reopen();
        m_library = std::make_unique<MediaLibrary>(m_data->dir(), m_data->connection());
        // The seed mark survives the restart, so the catalogue is not seeded twice.
        QVERIFY(MediaCatalogueSetup(m_data->connection(), m_library->mediaDir()).isSeeded());

        const QJsonObject after = contentById(id, 1);
        QCOMPARE(after.value("views").toInteger(), views + 2);
        QCOMPARE(after.value("likes").toInteger(), likes + 2);
        QCOMPARE(after.value("is_liked").toBool(), true);
        // is_liked is per user: user 3 never liked this item.
        QCOMPARE(contentById(id, 3).value("is_liked").toBool(), false);
        // User 2's like was stored, so liking again after the restart adds nothing.
        QCOMPARE(decode(m_library->like(id, 2)).data().value("likes").toInteger(), likes + 2);
        // Still 30 items, so the restart added no rows.
        QCOMPARE(decode(m_library->contents({{"page_size", 100}}, {}, 0)).data().value("total").toInt(), 30);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("no public base") << QString();
        // The base is given with a trailing slash, while the expected prefix has none, so the
        // library joins it without a double slash.
        QTest::newRow("public base") << "http://127.0.0.1:8787/";
    }

    void addresses()
    {
        QFETCH(QString, base);
        if (!base.isEmpty())
            m_library->setPublicBase(base);
        // Without a public base every address is relative and starts with /media/.
        const QString root = base.isEmpty() ? QString() : "http://127.0.0.1:8787";
        const QJsonArray list =
            decode(m_library->contents({{"page_size", 100}}, {}, 0)).data().value("list").toArray();
        bool sawRelative = false;
        for (const QJsonValue &value : list) {
            const QJsonObject item = value.toObject();
            const qint64 id = item.value("id").toInteger();
            const QString file = item.value("file_path").toString();
            // With a base, odd ids get an absolute file_path and even ids keep a relative one;
            // thumbnails always get the base prefix.
            const bool absolute = !root.isEmpty() && id % 2 == 1;
            QVERIFY2(file.startsWith((absolute ? root : QString()) + "/media/"), qPrintable(file));
            sawRelative = sawRelative || file.startsWith("/media/");
            QVERIFY(item.value("thumbnail").toString().startsWith(root + "/media/"));
            QVERIFY(item.value("width").toInt() > 0 && item.value("height").toInt() > 0);
            // duration is a JSON number for videos and absent or non-numeric for images.
            QCOMPARE(item.value("duration").isDouble(), item.value("type").toString() == "video");
            QVERIFY(QDateTime::fromString(item.value("created_at").toString(), Qt::ISODate).isValid());
        }
        // In both rows at least one relative file_path appears: the even ids when a base is set,
        // every item when none is.
        QVERIFY(sawRelative);
    }
};

// Generates main(); the .moc include is needed for the Q_OBJECT class declared here.
QTEST_MAIN(TestMediaCatalogue)
#include "tst_media_catalogue.moc"
