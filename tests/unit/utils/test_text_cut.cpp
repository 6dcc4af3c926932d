// Texts from outside as the screens get them: cut on characters with an ellipsis, each
// kind to its length (a name, a paragraph, a long text), while what is stored keeps
// the whole text.
#include "../api/api_test_support.h"
#include "models/chat/chat_message.h"
#include "models/media/video_models.h"
#include "models/media/wallpaper_models.h"
#include "providers/user_provider.h"
#include "support/test_context.h"
#include "utils/app_error.h"
#include "utils/error_formatter.h"
#include "utils/text_cut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// U+1F600, two UTF-16 units.
const QString kFace = QString::fromUcs4(U"\U0001F600");
// A field of 3 MB, under the JSON reply cap: what can still arrive.
const QString kHuge = QString(3 * 1024 * 1024, QLatin1Char('x'));

// The shown form: the given head of the text and an ellipsis.
bool cutTo(const QString &shown, qsizetype length)
{
    return shown == kHuge.left(length) + QStringLiteral("...");
}
} // namespace

class TextCutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutsOnCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("shorter") << QStringLiteral("甲木") << 5 << QStringLiteral("甲木");
        QTest::newRow("exactly as long") << QStringLiteral("甲木生") << 3 << QStringLiteral("甲木生");
        QTest::newRow("longer") << QStringLiteral("甲木生于子月") << 3 << QStringLiteral("甲木生...");
        // Four characters in six units: nothing to cut, however the units count.
        QTest::newRow("pairs counted once") << kFace + kFace + QStringLiteral("ab") << 4 << kFace + kFace + "ab";
        QTest::newRow("never inside a pair") << QStringLiteral("a") + kFace + kFace << 2 << "a" + kFace + "...";
        QTest::newRow("empty") << QString() << 0 << QString();
    }
    void cutsOnCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, shown);
        QCOMPARE(cutToCharacters(text, count), shown);
    }

    // Each place an outside text reaches the screen, fed a 3 MB field.
    void shownTextsAreCut_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<qsizetype>("length");
        const qsizetype name = TextCut::nameLength, paragraph = TextCut::paragraphLength;
        QTest::newRow("video title") << "video title" << name;
        QTest::newRow("video category") << "video category" << name;
        QTest::newRow("video description") << "video description" << paragraph;
        QTest::newRow("category name") << "category name" << name;
        QTest::newRow("wallpaper title") << "wallpaper title" << name;
        QTest::newRow("answer in the conversation") << "answer" << TextCut::longTextLength;
        QTest::newRow("error text") << "error text" << paragraph;
        QTest::newRow("user name in the header") << "user name" << name;
    }
    void shownTextsAreCut()
    {
        QFETCH(QString, place);
        QFETCH(qsizetype, length);
        TestContext ctx;
        const QJsonObject video{{"id", 1}, {"title", kHuge}, {"category_name", kHuge}, {"description", kHuge}};
        QString shown;
        if (place == u"video title")
            shown = VideoContent::fromJson(video).title;
        else if (place == u"video category")
            shown = *VideoContent::fromJson(video).categoryName;
        else if (place == u"video description")
            shown = *VideoContent::fromJson(video).description;
        else if (place == u"category name")
            shown = VideoCategory::fromJson({{"id", 1}, {"name", kHuge}}).name;
        else if (place == u"wallpaper title")
            shown = WallpaperContent::fromJson(video).title;
        else if (place == u"error text")
            shown = ErrorFormatter::formatError(GeneralError(kHuge), true);
        else if (place == u"answer") {
            const ChatMessage answer(kHuge, MessageType::ai);
            shown = answer.toRow().value("content").toString();
            // The conversation keeps the whole answer.
            QCOMPARE(answer.toJson().value("content").toString(), kHuge);
        } else if (place == u"user name") {
            UserProvider user(nullptr);
            runTask(user.setUserData({.userName = kHuge}));
            shown = user.userNameText();
            QVERIFY(user.hasUserName());
        }
        if (place == u"error text")
            QCOMPARE(shown, QStringLiteral("Exception: ") + kHuge.left(length - 11) + QStringLiteral("..."));
        else
            QVERIFY2(cutTo(shown, length), qPrintable(shown.left(40) + u' ' + QString::number(shown.size())));
    }

    // A product block in the conversation is JSON: its names, prices and feature text
    // are cut inside it, so it still reads as products; the stored block is whole.
    void productBlocksAreCutInside()
    {
        TestContext ctx;
        const QJsonObject product{{"name", kHuge}, {"price", kHuge}, {"url", "https://shop.example/p/1"}};
        const QJsonObject small{{"name", "太极扇"}, {"price", 99}};
        const QString block = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"products", QJsonArray{product, small}}, {"featureText", kHuge}})
                .toJson(QJsonDocument::Compact));
        const ChatMessage message(block, MessageType::ai,
                                  {.isProductRecommendation = true, .requestId = QStringLiteral("ai_1")});
        const QJsonObject shown =
            QJsonDocument::fromJson(message.toRow().value("content").toString().toUtf8()).object();
        const QJsonArray products = shown.value("products").toArray();
        QCOMPARE(products.size(), 2);
        QVERIFY(cutTo(products.at(0)["name"].toString(), TextCut::nameLength));
        QVERIFY(cutTo(products.at(0)["price"].toString(), TextCut::nameLength));
        QCOMPARE(products.at(0)["url"].toString(), QStringLiteral("https://shop.example/p/1"));
        QCOMPARE(products.at(1).toObject(), small);
        QVERIFY(cutTo(shown.value("featureText").toString(), TextCut::paragraphLength));
        QCOMPARE(message.toJson().value("content").toString(), block);

        // A block with nothing too long is shown exactly as stored.
        const QString plain = QStringLiteral("{\"products\":[{\"name\":\"太极扇\",\"price\":99}],\"featureText\":\"木旺\"}");
        QCOMPARE(ChatMessage(plain, MessageType::ai, {.isProductRecommendation = true}).toRow().value("content"),
                 QVariant(plain));
    }
};

QTEST_GUILESS_MAIN(TextCutTest)
#include "test_text_cut.moc"
