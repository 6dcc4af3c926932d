// Text from outside as the user sees it: a message bar, the dream error view and
// Markdown answers show raw HTML as the characters it is, hide nothing after it, and
// fetch no picture it names (the fake backend serves one and records every request).
#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/bazi_chat_service.h"
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

const QString kBeacon = u"/beacon.png"_s;
const QString kControl = u"/control.png"_s;
const QString kStatus = u"/api/dream/status/"_s;

QByteArray png()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariantMap dreamTask(const QString &id)
{
    return {{u"requestId"_s, id},
            {u"dreamContent"_s, u"梦见白蛇"_s},
            {u"name"_s, u"王芳"_s},
            {u"gender"_s, u"女"_s},
            {u"birthDate"_s, u"1992-04-16"_s}};
}

FakeReply dreamReply(const QJsonObject &data)
{
    return FakeReply::json({{u"status"_s, true}, {u"data"_s, data}});
}

BaziResult chart()
{
    BaziResult r;
    r.name = u"王芳"_s;
    r.gender = u"女"_s;
    r.lunarDate = u"壬申年三月十五"_s;
    r.solarDate = u"1992-04-16"_s;
    r.eightCharacters = u"壬申 甲辰 丙寅 壬辰"_s;
    r.zodiac = u"猴"_s;
    r.wuxing = u"木:2,火:1,土:1,金:1,水:3"_s;
    r.language = u"zh"_s;
    return r;
}

// The text a MarkdownText item shows.
QString markdownShown(QQuickItem *markdown)
{
    auto *edit = markdown ? markdown->findChild<QQuickItem *>(u"markdownEdit"_s) : nullptr;
    auto *doc = edit ? edit->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    return doc ? doc->textDocument()->toPlainText() : u"<no markdown>"_s;
}

} // namespace

class OutsideTextViewTest : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    std::unique_ptr<ViewHarness> h;
    int controls = 0;

    QString beacon() const { return backend.url() + kBeacon; }

    // True when text is laid out exactly as the same string of plain characters in
    // its font, width and wrapping: no tag was read as markup.
    bool laidOutAsWritten(QQuickItem *text)
    {
        QQmlComponent component(h->engine.get());
        component.setData("import QtQuick\nText { textFormat: Text.PlainText }", QUrl(u"qrc:/tests/Plain.qml"_s));
        std::unique_ptr<QObject> plain(component.createWithInitialProperties(
            {{u"text"_s, text->property("text")},
             {u"font"_s, text->property("font")},
             {u"wrapMode"_s, text->property("wrapMode")},
             {u"width"_s, text->width()}}));
        if (!plain)
            return false;
        const auto same = [&](const char *p) {
            const bool ok = qAbs(plain->property(p).toReal() - text->property(p).toReal()) < 1.0;
            if (!ok)
                qWarning() << p << "shown" << text->property(p) << "as written" << plain->property(p);
            return ok;
        };
        return same("lineCount") && same("contentWidth") && same("contentHeight");
    }

    // Shows a picture from the backend the way views load theirs and waits until it
    // is on screen: a picture a view asked for earlier is on the server's record by
    // then. True when the beacon was never asked for.
    bool beaconNeverFetched()
    {
        QQmlComponent component(h->engine.get());
        component.setData("import QtQuick\nImage { width: 8; height: 8 }", QUrl(u"qrc:/tests/Control.qml"_s));
        const QUrl url(backend.url() + kControl + u"?n="_s + QString::number(++controls));
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{u"source"_s, url}}));
        auto *image = qobject_cast<QQuickItem *>(object.get());
        if (!image)
            return false;
        image->setParentItem(h->window->contentItem());
        if (!QTest::qWaitFor([&] { return image->property("status").toInt() == 1 /* Image.Ready */; }, 5000)) {
            qWarning("the control picture did not load");
            return false;
        }
        const auto asked = backend.requestsTo(kBeacon);
        if (!asked.isEmpty())
            qWarning() << "the beacon was fetched" << asked.size() << "times";
        return asked.isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Timing::setScale(0.01);
        backend.setDefault("GET", kBeacon, FakeReply{.body = png(), .headers = {{"Content-Type", "image/png"}}});
        backend.setDefault("GET", kControl, FakeReply{.body = png(), .headers = {{"Content-Type", "image/png"}}});
        h = std::make_unique<ViewHarness>();
        h->ctx.pointAt(backend.url());
        QVERIFY(h->start());
        QVERIFY(h->waitPastSplash());
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
    }
    void cleanupTestCase()
    {
        h.reset();
        Timing::setScale(1.0);
    }
    void init() { backend.takeRequests(); }

    // A message bar quoting a server's markup shows the tags as typed.
    void messageBarAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << u"<b>x</b> failed"_s;
        QTest::newRow("picture tag") << u"<img src=\"%1\" width=30 height=30> after"_s;
        QTest::newRow("heading and link") << u"<h1>Big</h1><a href=\"https://example.com\">link</a>"_s;
    }
    void messageBarAsWritten()
    {
        QFETCH(QString, text);
        if (text.contains(u"%1"_s))
            text = text.arg(beacon());
        h->navigator->showMessageBar(text, MessageKind::Error, 60000);
        QTRY_COMPARE(h->textOf(u"messageBarText"_s), text);
        QQuickItem *label = h->findItem(u"messageBarText"_s);
        QVERIFY(laidOutAsWritten(label));
        QVERIFY(beaconNeverFetched());
        h->grab(u"outside-text-bar-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QPointer<QQuickItem> bar = h->findItem(u"messageBar"_s);
        QVERIFY(h->click(u"messageBar"_s));
        QTRY_VERIFY(!bar || !bar->isVisible());
    }

    // The dream error view shows a server's HTML error page as its text.
    void dreamErrorAsWritten()
    {
        const QString error = u"<h1>解梦失败</h1><img src=\"%1\"> <a href=\"https://example.com\">详情</a>"_s.arg(beacon());
        backend.setDefault("GET", kStatus + u"e1"_s,
                           dreamReply({{u"status"_s, u"error"_s}, {u"error"_s, error}}));
        QVERIFY(h->openOverHome(u"/dream-result"_s, dreamTask(u"e1"_s)));
        QTRY_VERIFY(h->findItem(u"dreamErrorView"_s));
        QCOMPARE(h->textOf(u"dreamErrorText"_s), error);
        QVERIFY(laidOutAsWritten(h->findItem(u"dreamErrorText"_s)));
        QVERIFY(beaconNeverFetched());
        h->grab(u"outside-text-dream-error"_s);
    }

    // An interpretation and a chat answer show a picture as its alt text and raw HTML
    // as typed, with the text after it; neither fetches the picture.
    void answersAsWritten()
    {
        const QString answer = u"## 解析\n\n见图 ![白蛇 white snake](%1) 此后\n\n"
                               "行内 <img src=\"%1\"> 之后仍在\n\n第一<br>第二 <b>粗</b> 结尾"_s.arg(beacon());
        const QStringList shown = {u"见图 白蛇 white snake 此后"_s, u"行内 <img src=\"%1\"> 之后仍在"_s.arg(beacon()),
                                   u"第一<br>第二 <b>粗</b> 结尾"_s};

        backend.setDefault("GET", kStatus + u"d1"_s,
                           dreamReply({{u"status"_s, u"completed"_s}, {u"content"_s, answer}}));
        QVERIFY(h->openOverHome(u"/dream-result"_s, dreamTask(u"d1"_s)));
        QTRY_VERIFY(h->findItem(u"dreamResultView"_s));
        for (const QString &line : shown)
            QVERIFY2(markdownShown(h->findItem(u"dreamMarkdown"_s)).contains(line), qPrintable(line));
        QVERIFY(beaconNeverFetched());
        h->grab(u"outside-text-dream-answer"_s);

        const BaziResult c = chart();
        ChatMessage::Options options{.id = u"a1"_s, .timestamp = QDateTime(QDate(2025, 6, 1), QTime(9, 30))};
        BaziChatService::instance().saveChatHistory(BaziChatService::getChatId(c),
                                                    {ChatMessage(answer, MessageType::ai, options)});
        QVERIFY(h->openOverHome(u"/bazi-chat"_s, QVariant::fromValue(c)));
        QTRY_VERIFY(h->findItem(u"lastAiText"_s));
        for (const QString &line : shown)
            QVERIFY2(markdownShown(h->findItem(u"lastAiText"_s)).contains(line), qPrintable(line));
        QVERIFY(beaconNeverFetched());
        h->grab(u"outside-text-chat-answer"_s);
    }
};

QTEST_MAIN(OutsideTextViewTest)
#include "test_outside_text_view.moc"
