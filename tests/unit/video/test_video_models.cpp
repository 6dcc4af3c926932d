// The catalogue records as the server sends them: wrong types and missing required
// keys refused, tags made text, nulls and children written back, the text forms.
#include "models/media/video_models.h"
#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// Parse errors would give an empty object; every JSON text in this file is valid, so each test
// sees the object as written.
QJsonObject obj(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// True only when f throws FormatError. Another exception escapes and fails the test, and a call
// that does not throw returns false.
template <typename F> bool throwsFormatError(F f)
{
    try {
        f();
    } catch (const FormatError &) {
        return true;
    }
    return false;
}
} // namespace

class VideoModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void videoFromFullJson()
    {
        // The tags mix a string, a number and a boolean, and each one becomes its text.
        const VideoContent v = VideoContent::fromJson(obj(R"({"id":7,"category_id":2,"category_name":"Rites",)" R"("title":"Dawn","type":"video","file_path":"/media/v.webm","thumbnail":"/media/t.jpg","file_size":1234,)" R"("width":640,"height":360,"duration":65,"description":"d","tags":["a",3,true],"views":9,"likes":4,)" R"("created_at":"2025-03-07T10:00:00Z"})"));
        QCOMPARE(v.id, 7);
        QCOMPARE(v.categoryId, 2);
        QCOMPARE(v.categoryName, QStringLiteral("Rites"));
        QCOMPARE(v.filePath, QStringLiteral("/media/v.webm"));
        QCOMPARE(v.duration, 65);
        QCOMPARE(v.tags, (QStringList{QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("true")}));
        // The "Z" time is read as UTC; the comparison is made in UTC so the local zone does not
        // matter.
        QCOMPARE(v.createdAt->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC));
        // Written back and read again it is the same record.
        QCOMPARE(VideoContent::fromJson(v.toJson()), v);
        // The text form shows only the id, title and type.
        QCOMPARE(v.toString(), QStringLiteral("VideoContent{id: 7, title: Dawn, type: video}"));
    }

    void videoWithOnlyItsId()
    {
        // Only id is required, and a null thumbnail reads the same as a missing one.
        const VideoContent v = VideoContent::fromJson(obj(R"({"id":1,"thumbnail":null})"));
        QCOMPARE(v.title, QString());
        QCOMPARE(v.filePath, QString());
        QVERIFY(!v.thumbnail && !v.likes && !v.tags && !v.createdAt);
        const QJsonObject json = v.toJson();
        // Every optional field is written back as an explicit null, not left out.
        for (const char *key : {"category_id", "category_name", "type", "thumbnail", "file_size", "width", "height",
                                "duration", "description", "tags", "views", "likes", "created_at"})
            QVERIFY2(json.contains(QLatin1String(key)) && json.value(QLatin1String(key)).isNull(), key);
        // The title is a plain QString, so it is written as an empty string rather than null.
        QCOMPARE(json.value(QStringLiteral("title")), QJsonValue(QString()));
    }

    // Each row is JSON that must be refused; category rows are fed to both category types.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("category"); // a category record rather than a video
        QTest::newRow("video id missing") << QByteArray(R"({"title":"x"})") << false;
        // Types are strict: a number in text is refused rather than converted, and so is a
        // fractional id.
        QTest::newRow("video id as text") << QByteArray(R"({"id":"7"})") << false;
        QTest::newRow("video id fractional") << QByteArray(R"({"id":1.5})") << false;
        QTest::newRow("title a number") << QByteArray(R"({"id":1,"title":5})") << false;
        QTest::newRow("likes as text") << QByteArray(R"({"id":1,"likes":"3"})") << false;
        QTest::newRow("tags not a list") << QByteArray(R"({"id":1,"tags":"a,b"})") << false;
        // A created_at that is not a date is refused rather than read as null.
        QTest::newRow("created_at no date") << QByteArray(R"({"id":1,"created_at":"yesterday"})") << false;
        // A category requires its name, unlike a video, which may lack a title.
        QTest::newRow("category name missing") << QByteArray(R"({"id":1})") << true;
        QTest::newRow("category id as text") << QByteArray(R"({"id":"1","name":"n"})") << true;
        QTest::newRow("parent_id as text") << QByteArray(R"({"id":1,"name":"n","parent_id":"0"})") << true;
        QTest::newRow("children not a list") << QByteArray(R"({"id":1,"name":"n","children":{}})") << true;
        // A fault in a child refuses the whole tree.
        QTest::newRow("a child without name") << QByteArray(R"({"id":1,"name":"n","children":[{"id":2}]})") << true;
    }
    void refused()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, category);
        const QJsonObject o = obj(json);
        if (category) {
            // VideoCategory and Category must refuse the same rows.
            QVERIFY(throwsFormatError([&] { VideoCategory::fromJson(o); }));
            QVERIFY(throwsFormatError([&] { Category::fromJson(o); }));
        } else {
            QVERIFY(throwsFormatError([&] { VideoContent::fromJson(o); }));
        }
    }

    void categoriesAndChildren()
    {
        // Three levels deep; the deepest category has no children key.
        const QJsonObject tree = obj(R"({"id":1,"name":"Rites","parent_id":0,"level":1,)" R"("children":[{"id":2,"name":"Dawn","children":[{"id":3,"name":"Deep"}]}]})");
        const VideoCategory c = VideoCategory::fromJson(tree);
        QCOMPARE(c.children->size(), 1);
        QCOMPARE(c.children->at(0).children->at(0).name, QStringLiteral("Deep"));
        // A missing children key stays unset rather than becoming an empty list.
        QVERIFY(!c.children->at(0).children->at(0).children);

        const QJsonObject json = c.toJson();
        // cover_image is absent from the input and is written back as null.
        QCOMPARE(json.value(QStringLiteral("cover_image")), QJsonValue(QJsonValue::Null));
        const QJsonObject leaf = json.value(QStringLiteral("children")).toArray().at(0).toObject()
                                     .value(QStringLiteral("children")).toArray().at(0).toObject();
        // Unlike the other optional fields, an absent children key stays absent when written.
        QVERIFY(!leaf.contains(QStringLiteral("children")));
        // Reading the written JSON and writing it again gives the same object.
        QCOMPARE(VideoCategory::fromJson(json).toJson(), json);

        // A missing type prints as null in the text form.
        QCOMPARE(c.toString(), QStringLiteral("VideoCategory{id: 1, name: Rites, type: null}"));
        QCOMPARE(Category::fromJson(obj(R"({"id":4,"name":"Sky","type":"image"})")).toString(),
                 QStringLiteral("Category{id: 4, name: Sky, type: image}"));
    }
};

QTEST_GUILESS_MAIN(VideoModelsTest)
#include "test_video_models.moc"
