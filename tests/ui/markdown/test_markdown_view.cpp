/*
 * Renders a QML scene of two MarkdownText presets and a product list on top of the app's own
 * window, against a fake backend that serves the product JSON and one PNG, and checks it in every
 * theme and language, then what tapped links and cards do. init scripts the backend and swaps the
 * external-link opener for one that records each URL into `opened`; cleanup puts the opener back.
 * Each test starts its own ViewHarness pointed at the backend before start, then builds the scene
 * with showScene.
 */
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/external_links.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <functional>

namespace {
// Covers six heading levels, bold and italic, a line break inside a paragraph, bulleted and
// numbered lists, a quote, inline code, a link to an in-app word (go_sign_in), a web link and a
// fenced code block.
const QString kSample = QStringLiteral(
    "# 命理分析 Analysis\n"
    "## 五行 Five Elements\n"
    "普通段落 with **粗体 bold** and *斜体 italic*,\n"
    "第二行 kept on its own line.\n\n"
    "- 木 Wood：旺\n"
    "- 火 Fire：弱\n\n"
    "1. First step\n"
    "2. 第二步\n\n"
    "> 命由己造，福自己求 — a quote\n\n"
    "Inline `code` with a [去签到 sign in](go_sign_in) link and [a site](https://example.com).\n\n"
    "```\n"
    "let wood = 3;\n"
    "let fire = 1;\n"
    "```\n\n"
    "### 三级 h3\n"
    "#### 四级 h4\n"
    "##### 五级 h5\n"
    "###### 六级 h6\n");

// A scene beside the app's own page: both Markdown presets and a product list.
const char *kScene = R"(
import QtQuick
import Lumora
Rectangle {
    property string sample
    color: Style.pageBackground
    Row {
        x: 16; y: 16
        spacing: 16
        MarkdownText { objectName: "chatMarkdown"; width: 380; preset: "chat"; text: sample }
        MarkdownText { objectName: "dreamMarkdown"; width: 380; preset: "dream"; text: sample }
        ProductRecommendationList {
            objectName: "productList"
            width: 440
            requestId: "ai_view"
            language: "zh"
            ip: "127.0.0.1"
        }
    }
}
)";

// A 320 × 240 picture, a yellow box on blue, encoded as PNG and served in init at /api/img/ok.png.
QByteArray pngPicture()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x3A, 0x6E, 0xA5));
    p.fillRect(QRect(40, 60, 240, 120), QColor(0xF2, 0xC1, 0x4E));
    p.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Three products: one with a thumbnail and a shop URL, one whose image path is never served and so
// fails to load, and one with neither picture nor URL; the prices mix an integer and a fraction.
QJsonObject productReply()
{
    const QJsonArray products{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("黑曜石貔貅手串 Obsidian bracelet with a long name")},
                    {QStringLiteral("price"), 99},
                    {QStringLiteral("thumbnail"), QStringLiteral("/img/ok.png")},
                    {QStringLiteral("url"), QStringLiteral("https://shop.example.com/1")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("五行香薰")},
                    {QStringLiteral("price"), 88.5},
                    {QStringLiteral("image"), QStringLiteral("/img/missing.png")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("No picture")}, {QStringLiteral("price"), 12}}};
    return {{QStringLiteral("code"), 0},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("feature_text"), QStringLiteral("木旺火弱，宜补火 — fire balances wood")},
                         {QStringLiteral("products"), products}}}};
}

// Qt's own line for the picture that is meant to fail; any other warning fails the test.
QStringList unexpected(const QStringList &warnings)
{
    // Keeps every warning except those naming both "Error transferring" and the missing picture's
    // path, the one failure this test expects.
    QStringList rest;
    for (const QString &w : warnings)
        if (!(w.contains(QLatin1String("Error transferring")) && w.contains(QLatin1String("/api/img/missing.png"))))
            rest << w;
    return rest;
}

// The scene point of the first character of the link to `href`.
std::optional<QPointF> linkPoint(QQuickItem *edit, const QString &href)
{
    // Walks each text fragment of the edit's document until one carries the wanted anchor.
    auto *doc = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href) {
                QRectF r;
                // One character into the link rather than at its first position, so the click
                // lands inside the link; positionToRectangle is the edit's QML method.
                QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, r),
                                          Q_ARG(int, it.fragment().position() + 1));
                return edit->mapToScene(r.center());
            }
    // No fragment has that href.
    return std::nullopt;
}
} // namespace

// Markdown in both presets and the product cards, in every theme and language.
class TestMarkdownView : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    // URLs passed to the opener installed in init, in the order they were opened.
    QList<QUrl> opened;

    // The component is handed back to the caller, who keeps it alive for as long as the scene; on
    // a QML error this logs the message and returns nullptr.
    QQuickItem *showScene(ViewHarness &h, std::unique_ptr<QQmlComponent> &component)
    {
        component = std::make_unique<QQmlComponent>(h.engine.get());
        component->setData(kScene, QUrl(QStringLiteral("qrc:/tests/MarkdownScene.qml")));
        QObject *object = component->createWithInitialProperties({{QStringLiteral("sample"), kSample}});
        if (!object) {
            qWarning("%s", qPrintable(component->errorString()));
            return nullptr;
        }
        auto *scene = qobject_cast<QQuickItem *>(object);
        // Laid over the app's window content at z 1000 and sized to fill it.
        scene->setParentItem(h.window->contentItem());
        scene->setZ(1000);
        scene->setSize(h.window->contentItem()->size());
        // C++ ownership, so the unique_ptr in each test deletes the scene and the QML engine's
        // collector does not.
        QQmlEngine::setObjectOwnership(scene, QQmlEngine::CppOwnership);
        return scene;
    }

private Q_SLOTS:
    void init()
    {
        Timing::setScale(0.1);
        opened.clear();
        ExternalLinks::setOpenerForTests([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // Drops earlier scripts and recorded requests, so requests() in a test lists only that
        // test's traffic.
        backend.clearScripts();
        backend.takeRequests();
        FakeReply png{.body = pngPicture(), .headers = {{"Content-Type", "image/png"}}};
        backend.setDefault("GET", QStringLiteral("/api/img/ok.png"), png);
        // The request id matches the list's requestId in the scene, "ai_view".
        backend.setDefault("GET", QStringLiteral("/api/bazi/recommend-items/by-request/ai_view"),
                           FakeReply::json(productReply()));
    }
    void cleanup()
    {
        ExternalLinks::setOpenerForTests({});
        Timing::setScale(1.0);
    }

    void everyThemeAndLanguage()
    {
        ViewHarness h;
        h.ctx.pointAt(backend.url());
        QVERIFY(h.start());
        std::unique_ptr<QQmlComponent> component;
        std::unique_ptr<QQuickItem> scene(showScene(h, component));
        QVERIFY(scene);
        QTRY_VERIFY(h.findItem(QStringLiteral("productListTitle")) &&
                    h.findItem(QStringLiteral("productListTitle"))->isVisible());
        if (!h.everyLook({
                .shot = QStringLiteral("markdown-products"),
                .texts = {{"productListTitle", "相关产品推荐", "相關產品推薦", "Related Product Recommendations"},
                          {"productPrice", "¥99", "NT$99", "$99"}},
                .enter =
                    [&](const Look &) {
                        // The working picture is shown; the failed and the empty ones show the box.
                        QTRY_VERIFY(h.findItem(QStringLiteral("productImage")));
                        // A height above 300 shows that the chat preset laid out the whole sample
                        // across many lines.
                        QVERIFY(h.findItem(QStringLiteral("chatMarkdown"))->height() > 300);
                    },
                .settleMs = 400,
            }))
            return;
        // The empty address asked for nothing.
        for (const RecordedRequest &r : backend.requests())
            QVERIFY2(!r.path.endsWith(QLatin1String("/api/")), qPrintable(r.path));
        // Fails on any warning other than the expected failed picture.
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(unexpected(h.warnings).join(QLatin1Char('\n'))));
    }

    // A tapped link is handed out as written; a tapped card opens its address
    // through the external-link rule; a card without one opens nothing.
    void linksAndCards()
    {
        ViewHarness h;
        h.ctx.pointAt(backend.url());
        QVERIFY(h.start());
        h.setLook({.dark = false, .language = UiLanguage::Zh});
        std::unique_ptr<QQmlComponent> component;
        std::unique_ptr<QQuickItem> scene(showScene(h, component));
        QVERIFY(scene);
        QQuickItem *chat = h.findItem(QStringLiteral("chatMarkdown"));
        QSignalSpy links(chat, SIGNAL(linkActivated(QString)));
        QQuickItem *edit = chat->findChild<QQuickItem *>(QStringLiteral("markdownEdit"));
        const auto point = linkPoint(edit, QStringLiteral("go_sign_in"));
        QVERIFY(point);
        QTest::mouseClick(h.window, Qt::LeftButton, {}, point->toPoint());
        QTRY_COMPARE(links.size(), 1);
        QCOMPARE(links.first().first().toString(), QStringLiteral("go_sign_in"));
        // The in-app link goes out only through linkActivated and never reaches the external
        // opener.
        QVERIFY(opened.isEmpty());

        QTRY_VERIFY(h.findItem(QStringLiteral("productCard")));
        h.settle(200);
        // Gathers every productCard in the scene, sorted by scene x, so cards[0] is the first
        // product, the one with a URL.
        const QList<QQuickItem *> cards = [&] {
            QList<QQuickItem *> found;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("productCard"))
                    found << item;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(scene.get());
            std::sort(found.begin(), found.end(),
                      [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
            return found;
        }();
        QCOMPARE(cards.size(), 3);
        for (QQuickItem *card : cards)
            QTest::mouseClick(h.window, Qt::LeftButton, {},
                              card->mapToScene(QPointF(card->width() / 2, card->height() - 10)).toPoint());
        // Waits for the first open, then settles so that any late open from another card would
        // still show up in the comparison below.
        QTRY_COMPARE(opened.size(), 1);
        h.settle(100);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://shop.example.com/1"))});
        h.grab(QStringLiteral("markdown-products-clicked"));
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(unexpected(h.warnings).join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMarkdownView)
#include "test_markdown_view.moc"
