#include "widgets/common/markdown_style.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace {
const QColor kText(0x20, 0x20, 0x20);
const QColor kPrimary(0x62, 0x00, 0xEE);
const QColor kSurface(0xE0, 0xE0, 0xE8);

// The format of the first fragment whose text contains `text`.
std::optional<QTextCharFormat> formatOf(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    return std::nullopt;
}

QTextBlock blockOf(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    return {};
}

int pixelSize(const QTextCharFormat &f) { return f.intProperty(QTextFormat::FontPixelSize); }

// A document that notes every resource it is asked to load, as a view's document
// would fetch it.
class RecordingDocument : public QTextDocument
{
public:
    QList<QUrl> asked;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        asked << name;
        return QTextDocument::loadResource(type, name);
    }
};

int pictureCount(const QTextDocument &doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            n += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    return n;
}
} // namespace

class TestMarkdownStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Heading levels take the table's size, all bold; chat headings keep the text
    // colour, dream headings take the primary colour. Body text keeps the base.
    void headingsFollowTheTable_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("size");
        for (const auto &[level, size] : {std::pair{1, 24}, {2, 22}, {3, 21}, {4, 19}, {5, 18}, {6, 16}})
            QTest::addRow("h%d", level) << level << size;
    }
    void headingsFollowTheTable()
    {
        QFETCH(int, level);
        QFETCH(int, size);
        const QString md = QString(level, u'#') + QStringLiteral(" 标题 Title\n\nbody text");
        for (const bool dream : {false, true}) {
            const MarkdownStyle style = dream ? MarkdownStyle::dream(kText, kPrimary, kSurface, 16)
                                              : MarkdownStyle::chat(kText, kPrimary, kSurface, 16);
            QTextDocument doc;
            style.render(&doc, md);
            const auto heading = formatOf(doc, QStringLiteral("Title"));
            QVERIFY(heading);
            QCOMPARE(pixelSize(*heading), size);
            QCOMPARE(heading->fontWeight(), int(QFont::Bold));
            QCOMPARE(heading->foreground().color(), dream ? kPrimary : kText);
            QVERIFY(!heading->hasProperty(QTextFormat::FontSizeAdjustment) ||
                    heading->intProperty(QTextFormat::FontSizeAdjustment) == 0);
            const auto body = formatOf(doc, QStringLiteral("body"));
            QCOMPARE(pixelSize(*body), 16);
            QCOMPARE(body->fontWeight(), dream ? 400 : 500);
            QCOMPARE(body->foreground().color(), kText);
        }
    }

    // Quotes: italic at 70 % of the text's opacity; strong and emphasis inside
    // paragraphs survive the restyling; links in the primary colour, underlined,
    // with their target.
    void inlineStyles()
    {
        QTextDocument doc;
        const QColor halfInk(0x20, 0x20, 0x20, 200);
        MarkdownStyle::chat(halfInk, kPrimary, kSurface).render(
            &doc, QStringLiteral("> 引用 quoted\n\nplain **strong** and *em* [site](https://example.com/a)"));
        const auto quote = formatOf(doc, QStringLiteral("quoted"));
        QVERIFY(quote->fontItalic());
        QCOMPARE(quote->foreground().color().alpha(), qRound(200 * 0.7));
        QCOMPARE(quote->foreground().color().rgb(), halfInk.rgb());
        QCOMPARE(formatOf(doc, QStringLiteral("strong"))->fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(doc, QStringLiteral("em"))->fontItalic());
        QVERIFY(!formatOf(doc, QStringLiteral("plain"))->fontItalic());
        const auto link = formatOf(doc, QStringLiteral("site"));
        QVERIFY(link->isAnchor());
        QCOMPARE(link->anchorHref(), QStringLiteral("https://example.com/a"));
        QCOMPARE(link->foreground().color(), kPrimary);
        QVERIFY(link->fontUnderline());
        QVERIFY(!formatOf(doc, QStringLiteral("plain"))->fontUnderline());
    }

    // Inline code: monospace on the code surface at 30 %. A code block: monospace
    // in a frame padded 8 px on the same colour, its lines left as written.
    void codeOnTheCodeSurface()
    {
        QTextDocument doc;
        const MarkdownStyle style = MarkdownStyle::chat(kText, kPrimary, kSurface);
        style.render(&doc, QStringLiteral("run `ls -l` now\n\n```\nfirst line\nsecond line\n```\n\nafter"));
        QColor expected = kSurface;
        expected.setAlphaF(0.3);
        const auto inlineCode = formatOf(doc, QStringLiteral("ls -l"));
        QVERIFY(inlineCode->fontFixedPitch());
        QCOMPARE(inlineCode->background().color(), expected);
        QCOMPARE(formatOf(doc, QStringLiteral("now"))->background().style(), Qt::NoBrush);

        const QTextBlock first = blockOf(doc, QStringLiteral("first line"));
        QVERIFY(first.isValid());
        QCOMPARE(first.text(), QStringLiteral("first line"));  // no hard-break spaces added
        QVERIFY(formatOf(doc, QStringLiteral("second line"))->fontFixedPitch());
        QTextFrame *frame = doc.frameAt(first.position());
        QVERIFY(frame != doc.rootFrame());
        QCOMPARE(frame->frameFormat().padding(), 8.0);
        QCOMPARE(frame->frameFormat().background().color(), expected);
        QVERIFY(frame->lastPosition() >= blockOf(doc, QStringLiteral("second line")).position());
        QCOMPARE(doc.frameAt(blockOf(doc, QStringLiteral("after")).position()), doc.rootFrame());
    }

    // Single line breaks become hard breaks; code, lists, headings and blank lines
    // are left as they are.
    void keepLineBreaks_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // U+2028: Qt's line separator, a break inside the paragraph.
        QTest::newRow("paragraph") << "第一行\n第二行\nthird" << "第一行\u2028第二行\u2028third";
        QTest::newRow("blank line") << "a\n\nb" << "a\n\nb";
        QTest::newRow("fenced code") << "```\nx = 1\ny = 2\n```" << "```\nx = 1\ny = 2\n```";
        QTest::newRow("tilde fence, text after") << "~~~\nx\ny\n~~~\nend\nmore" << "~~~\nx\ny\n~~~\nend\u2028more";
        QTest::newRow("indented code") << "text\n\n    x = 1\n    y = 2" << "text\n\n    x = 1\n    y = 2";
        QTest::newRow("list items") << "- a\n- b\n1. c\n2. d" << "- a\n- b\n1. c\n2. d";
        QTest::newRow("list item continued") << "- a\n  more\n- b" << "- a\u2028more\n- b";
        QTest::newRow("heading") << "# Title\ntext\n## Next" << "# Title\ntext\n## Next";
        QTest::newRow("quote lines") << "> a\n> b\nlazy" << "> a\u2028b\u2028lazy";
        QTest::newRow("quote after text") << "a\n> b" << "a\n> b";
        QTest::newRow("setext and rule") << "Title\n===\ntext\n---\nmore" << "Title\n===\ntext\n---\nmore";
        QTest::newRow("already hard") << "a  \nb\\\nc" << "a  \nb\\\nc";
        QTest::newRow("windows ends") << "a\r\nb\r\n\r\nc" << "a\u2028b\n\nc";
        // Raw HTML is text: a line starting with a tag continues its paragraph.
        QTest::newRow("tag lines") << "a\n<b>x</b>\n<div>" << "a\u2028<b>x</b>\u2028<div>";
    }
    void keepLineBreaks()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(MarkdownStyle::keepLineBreaks(in), out);
    }

    // Rendered, a single break stays inside the paragraph as a line break.
    void singleBreakRendered()
    {
        QTextDocument doc;
        MarkdownStyle::chat(kText, kPrimary, kSurface).render(&doc, QStringLiteral("第一行\nsecond"));
        QCOMPARE(doc.blockCount(), 1);
        QCOMPARE(doc.begin().text(), QStringLiteral("第一行") + QChar(QChar::LineSeparator) + QStringLiteral("second"));
    }

    // Text from outside is shown as written: raw HTML keeps its characters and hides
    // nothing after it; a picture is its alt text (or nothing). The document, laid
    // out as a view lays it out, asks for no resource and holds no picture.
    void outsideTextShownAsWritten_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bold tag") << "<b>x</b> after" << "<b>x</b> after";
        QTest::newRow("line break tag") << "a<br>b" << "a<br>b";
        QTest::newRow("heading tag") << "<h1>Big</h1>\n\nnext" << "<h1>Big</h1>\nnext";
        QTest::newRow("html block") << "<div>\nblock\n</div>\n\nafter" << "<div>\nblock\n</div>\nafter";
        QTest::newRow("img tag") << "x <img src=\"http://127.0.0.1:9/b.png\"> after"
                                 << "x <img src=\"http://127.0.0.1:9/b.png\"> after";
        QTest::newRow("link tag") << "<a href=\"https://example.com\">go</a>" << "<a href=\"https://example.com\">go</a>";
        QTest::newRow("picture") << "see ![a **map**](http://127.0.0.1:9/m.png \"t\") here" << "see a map here";
        QTest::newRow("picture, no alt") << "![](http://127.0.0.1:9/e.png)end" << "end";
        QTest::newRow("picture alone") << "![only](http://127.0.0.1:9/o.png)" << "only";
        QTest::newRow("pictures side by side") << "![a](http://h/p.png)![a](http://h/p.png)!" << "aa!";
        QTest::newRow("picture in a link") << "[go ![logo](http://h/l.png)](https://example.com) tail"
                                           << "go logo tail";
        QTest::newRow("reference picture") << "# ![ref pic][r]\n\n[r]: http://h/r.png" << "ref pic";
        QTest::newRow("local file") << "> ![secret](file:///etc/hostname)" << "secret";
        QTest::newRow("picture in a list") << "- ![one](http://h/1.png)\n- two" << "one\ntwo";
    }
    void outsideTextShownAsWritten()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        RecordingDocument doc;
        doc.setTextWidth(400);
        QVERIFY(doc.documentLayout());
        MarkdownStyle::chat(kText, kPrimary, kSurface).render(&doc, markdown);
        doc.documentLayout()->documentSize();
        QCOMPARE(doc.toPlainText(), shown);
        QCOMPARE(pictureCount(doc), 0);
        QCOMPARE(doc.asked, QList<QUrl>());
    }

    // The table crosses to QML and back unchanged.
    void mapRoundTrip()
    {
        const MarkdownStyle dream = MarkdownStyle::dream(kText, kPrimary, kSurface, 15, 400);
        const MarkdownStyle back = MarkdownStyle::fromMap(dream.toMap());
        QCOMPARE(back.fontSize, 15.0);
        QCOMPARE(back.headingColor, kPrimary);
        QCOMPARE(back.selectable, false);
        QCOMPARE(back.codeSurface, kSurface);
        QCOMPARE(MarkdownStyle::fromMap(MarkdownStyle::chat(kText, kPrimary, kSurface).toMap()).selectable, true);
    }
};

QTEST_MAIN(TestMarkdownStyle)
#include "test_markdown_style.moc"
