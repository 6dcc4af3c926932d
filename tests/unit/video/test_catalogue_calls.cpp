// The backend client's four catalogue calls: their paths and exact bodies, and a
// refused call raising the server's text after its log line.
#include "video_fixture.h"

#include <QTest>

class CatalogueCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sends each catalogue call once, and getContents twice, then compares the method, path and
    // body of every /api/v1/ request in the order sent.
    void requests()
    {
        VideoFixture f;
        // Default replies let every call succeed. The prefix script covers view and like, whose
        // paths put the content id after /api/v1/contents/.
        f.backend.setDefault("POST", QStringLiteral("/api/v1/contents"), VideoFixture::ok());
        f.backend.setDefault("POST", QStringLiteral("/api/v1/categories"), VideoFixture::ok());
        f.backend.scriptPrefix("POST", QStringLiteral("/api/v1/contents/"), VideoFixture::ok());
        ApiService &api = ApiService::instance();

        // Category 12, page 2, size 6: the first expected body shows them in the order page,
        // page_size, category_id, type.
        QCOMPARE(runTask(api.getContents(12, 2, 6, QStringLiteral("video"))).value(QStringLiteral("code")), 0);
        // With no category, category_id is left out of the body rather than sent as null.
        runTask(api.getContents(std::nullopt, 1, 10, QStringLiteral("image")));
        // The categories body sends parent_id as the string "0" beside the type.
        runTask(api.getCategories(QStringLiteral("video")));
        runTask(api.viewContent(41));
        runTask(api.likeContent(42));

        const QList<RecordedRequest> &r = f.backend.requests();
        // Only paths under /api/v1/ are kept, so other requests the backend records do not disturb
        // the comparison.
        QStringList seen;
        for (const RecordedRequest &req : r)
            if (req.path.startsWith(QLatin1String("/api/v1/")))
                seen << QString::fromLatin1(req.method) + u' ' + req.path + u' ' + QString::fromUtf8(req.body);
        // View and like send an empty body, which leaves a trailing space after the path in the
        // expected lines.
        QCOMPARE(seen, (QStringList{
                           R"(POST /api/v1/contents {"page":2,"page_size":6,"category_id":12,"type":"video"})",
                           R"(POST /api/v1/contents {"page":1,"page_size":10,"type":"image"})",
                           R"(POST /api/v1/categories {"parent_id":"0","type":"video"})",
                           "POST /api/v1/contents/41/view ",
                           "POST /api/v1/contents/42/like ",
                       }));
        // Every catalogue call must carry the fixture's session as a Bearer header.
        for (const RecordedRequest &req : r)
            if (req.path.startsWith(QLatin1String("/api/v1/")))
                QCOMPARE(req.header("Authorization"), QByteArray("Bearer sess-v"));
    }

    // The call index picks the request in refused, path is where the refusal is scripted, and the
    // two prefixes are the log lines expected for that call.
    void refused_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("passing");
        QTest::newRow("contents") << 0 << "/api/v1/contents" << QStringLiteral("获取内容列表失败: ")
                                  << QStringLiteral("获取内容列表异常: ");
        QTest::newRow("categories") << 1 << "/api/v1/categories" << QStringLiteral("获取分类列表失败: ")
                                    << QStringLiteral("获取分类列表异常: ");
        // The view and like rows use id 5, the id that refused passes to those calls.
        QTest::newRow("view") << 2 << "/api/v1/contents/5/view" << QStringLiteral("记录内容浏览失败: ")
                              << QStringLiteral("记录内容浏览异常: ");
        QTest::newRow("like") << 3 << "/api/v1/contents/5/like" << QStringLiteral("内容点赞失败: ")
                              << QStringLiteral("内容点赞异常: ");
    }
    void refused()
    {
        QFETCH(int, call);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        QFETCH(QString, passing);
        VideoFixture f;
        // The server's "code" is never looked at on a 200; another status is a failure.
        f.backend.script("POST", path,
                         FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("message"), QStringLiteral("Busy")}},
                                         503));
        ApiService &api = ApiService::instance();
        // Picks the call by row index: 0 and 1 fetch lists, 2 and 3 act on content 5.
        QCoro::Task<QJsonObject> task = call == 0   ? api.getContents(std::nullopt, 1, 6, QStringLiteral("video"))
                                        : call == 1 ? api.getCategories(QStringLiteral("video"))
                                        : call == 2 ? api.viewContent(5)
                                                    : api.likeContent(5);
        // thrownFailure runs the task and returns what it threw; an empty result means the call
        // did not fail.
        const auto failure = thrownFailure(std::move(task));
        QVERIFY(failure);
        // The thrown text is the server's "message" as sent, with no prefix added.
        QCOMPARE(failure->text, QStringLiteral("Busy"));
        const QString log = f.logText();
        // The log must hold the server's message under both prefixes from the row; each check
        // prints the whole log if it fails.
        QVERIFY2(log.contains(prefix + QStringLiteral("Busy")), qPrintable(log));
        QVERIFY2(log.contains(passing + QStringLiteral("Busy")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(CatalogueCallsTest)
#include "test_catalogue_calls.moc"
