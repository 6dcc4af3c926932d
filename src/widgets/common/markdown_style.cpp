#include "widgets/common/markdown_style.h"

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <algorithm>

namespace {

// Raw HTML in outside text is read as the characters it is: a tag neither styles
// nor hides what follows it, and an <img> names nothing to load.
constexpr QTextDocument::MarkdownFeatures kReaderFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML);

QColor withOpacity(QColor c, qreal factor)
{
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

int indentOf(const QString &line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == u' ')
            ++width;
        else if (c == u'\t')
            width += 4 - width % 4;
        else
            break;
    }
    return width;
}

// The line without its quote markers ("> > text" -> "text").
QString quoteContent(const QString &line)
{
    static const QRegularExpression marker(QStringLiteral("^ {0,3}>\\s?"));
    QString rest = line;
    for (;;) {
        const QRegularExpressionMatch m = marker.match(rest);
        if (!m.hasMatch())
            return rest;
        rest = rest.mid(m.capturedLength());
    }
}

int quoteDepth(const QString &line)
{
    static const QRegularExpression marker(QStringLiteral("^ {0,3}>\\s?"));
    int depth = 0;
    QString rest = line;
    for (;;) {
        const QRegularExpressionMatch m = marker.match(rest);
        if (!m.hasMatch())
            return depth;
        ++depth;
        rest = rest.mid(m.capturedLength());
    }
}

bool isFence(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

bool isListItem(const QString &trimmed)
{
    static const QRegularExpression item(QStringLiteral("^([-*+]|\\d{1,9}[.)])(\\s|$)"));
    return item.match(trimmed).hasMatch();
}

// A line that starts (or underlines) a block of its own: a break before it is the
// block boundary already.
bool isBlockLine(const QString &trimmed)
{
    static const QRegularExpression rule(QStringLiteral("^(([-*_])\\s*){3,}$|^=+\\s*$|^-+\\s*$"));
    static const QRegularExpression heading(QStringLiteral("^#{1,6}(\\s|$)"));
    return heading.match(trimmed).hasMatch() || isListItem(trimmed) || isFence(trimmed) ||
           trimmed.startsWith(u'|') || rule.match(trimmed).hasMatch();
}

bool isBlank(const QString &line) { return line.trimmed().isEmpty(); }

// Consecutive code-block blocks as [first block start, last block end).
struct Range
{
    int start;
    int end;
};

bool isCodeBlock(const QTextBlockFormat &f)
{
    return f.hasProperty(QTextFormat::BlockCodeFence) || f.hasProperty(QTextFormat::BlockCodeLanguage);
}

// The format of an image's text without the image: its emphasis stays.
QTextCharFormat withoutPicture(const QTextCharFormat &image)
{
    QTextCharFormat f = image;
    f.setObjectType(QTextFormat::NoObject);
    for (const int p : {QTextFormat::ImageName, QTextFormat::ImageTitle, QTextFormat::ImageAltText,
                        QTextFormat::ImageWidth, QTextFormat::ImageHeight, QTextFormat::ImageQuality})
        f.clearProperty(p);
    return f;
}

// Every picture becomes its alt text (nothing when it has none). Qt's reader gives
// one object character per piece of alt text, each carrying its piece.
void picturesToText(QTextDocument *doc)
{
    struct Picture
    {
        int position;
        int length;
        QString text;
        QTextCharFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (fragment.isValid() && f.isImageFormat())
                pictures.append({fragment.position(), fragment.length(),
                                 f.stringProperty(QTextFormat::ImageAltText).repeated(fragment.length()),
                                 withoutPicture(f)});
        }
    QTextCursor cursor(doc);
    std::for_each(pictures.crbegin(), pictures.crend(), [&](const Picture &p) {
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        if (p.text.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(p.text, p.format);
    });
}

} // namespace

MarkdownStyle MarkdownStyle::chat(const QColor &text, const QColor &primary, const QColor &codeSurface,
                                  qreal fontSize, int weight)
{
    MarkdownStyle s;
    s.fontSize = fontSize;
    s.color = text;
    s.weight = weight;
    s.linkColor = primary;
    s.codeSurface = codeSurface;
    s.selectable = true;
    return s;
}

MarkdownStyle MarkdownStyle::dream(const QColor &text, const QColor &primary, const QColor &codeSurface,
                                   qreal fontSize, int weight)
{
    MarkdownStyle s = chat(text, primary, codeSurface, fontSize, weight);
    s.headingColor = primary;
    s.selectable = false;
    return s;
}

qreal MarkdownStyle::headingSize(int level) const
{
    if (level < 1 || level > 6)
        return fontSize;
    return fontSize * headingScale[size_t(level - 1)];
}

QColor MarkdownStyle::quoteColor() const { return withOpacity(color, quoteOpacity); }

QColor MarkdownStyle::codeBackground() const { return withOpacity(codeSurface, codeSurfaceOpacity); }

QVariantMap MarkdownStyle::toMap() const
{
    QVariantMap map;
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        map.insert(QString::fromLatin1(meta.property(i).name()), meta.property(i).readOnGadget(this));
    return map;
}

MarkdownStyle MarkdownStyle::fromMap(const QVariantMap &map)
{
    MarkdownStyle s;
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        const auto it = map.constFind(QString::fromLatin1(p.name()));
        if (it != map.cend())
            p.writeOnGadget(&s, *it);
    }
    return s;
}

QString MarkdownStyle::keepLineBreaks(const QString &markdown)
{
    // Qt's reader turns a hard break ("  " at the end) into a new block spaced like a
    // paragraph, so the lines of a paragraph are joined with a line separator instead:
    // one paragraph, broken where the writer broke it.
    const QStringList lines = markdown.split(u'\n');
    QStringList out;
    QString fence;           // the open fence's marker, empty outside code
    bool indentedCode = false;
    bool inList = false;
    bool previousBlank = true;
    bool joinNext = false;   // this line continues the paragraph of the one before
    int paragraphDepth = 0;  // quote depth of the paragraph being joined
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString content = quoteContent(line).trimmed();
        if (joinNext) {
            out.last() += QChar(QChar::LineSeparator) + content;
        } else {
            out << line;
            const int indent = indentOf(line);
            if (!fence.isEmpty()) {
                if (content.startsWith(fence) && content.count(fence.at(0)) == content.size())
                    fence.clear();
                previousBlank = false;
                continue;
            }
            if (content.isEmpty()) {
                previousBlank = true;
                indentedCode = false;
                continue;
            }
            if (indent < 4 && isFence(content)) {
                const QChar mark = content.at(0);
                qsizetype n = 0;
                while (n < content.size() && content.at(n) == mark)
                    ++n;
                fence = QString(n, mark);
                previousBlank = false;
                continue;
            }
            if (indent >= 4 && !inList && (previousBlank || indentedCode)) {
                indentedCode = true;
                previousBlank = false;
                continue;
            }
            if (indent < 4) {
                if (isListItem(content))
                    inList = true;
                else if (previousBlank && indent == 0)
                    inList = false;
            }
            paragraphDepth = quoteDepth(line);
        }
        joinNext = false;
        indentedCode = false;
        previousBlank = false;

        if (i + 1 >= lines.size() || isBlank(lines.at(i + 1)))
            continue;
        const QString &nextLine = lines.at(i + 1);
        const QString next = quoteContent(nextLine).trimmed();
        const int nextDepth = quoteDepth(nextLine);
        if (next.isEmpty() || isBlockLine(next) || (nextDepth != paragraphDepth && nextDepth != 0))
            continue;
        if (isBlockLine(content) && !isListItem(content))
            continue;
        if (line.endsWith(QLatin1String("  ")) || line.endsWith(u'\\'))
            continue;
        joinNext = true;
    }
    return out.join(u'\n');
}

void MarkdownStyle::render(QTextDocument *doc, const QString &markdown) const
{
    doc->setUndoRedoEnabled(false);
    const QString text = keepLineBreaks(markdown);
    if (text.contains(QLatin1String("!["))) {
        // A view's document starts loading a picture as soon as it lays one out, so
        // text that may name one is read elsewhere and comes in without its pictures.
        QTextDocument parsed;
        parsed.setUndoRedoEnabled(false);
        parsed.setMarkdown(text, kReaderFeatures);
        picturesToText(&parsed);
        doc->clear();
        QTextCursor(doc).insertFragment(QTextDocumentFragment(&parsed));
    } else {
        // Every picture in Markdown starts with "![".
        doc->setMarkdown(text, kReaderFeatures);
    }
    apply(doc);
}

void MarkdownStyle::apply(QTextDocument *doc) const
{
    QFont base = doc->defaultFont();
    base.setPixelSize(qMax(1, qRound(fontSize)));
    base.setWeight(QFont::Weight(weight));
    base.setItalic(italic);
    doc->setDefaultFont(base);
    const QStringList mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
    const QColor headingInk = headingColor.isValid() ? headingColor : color;

    QTextCursor cursor(doc);
    QList<Range> codeRanges;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int level = bf.headingLevel();
        const bool quote = bf.intProperty(QTextFormat::BlockQuoteLevel) > 0;
        const bool code = isCodeBlock(bf);
        if (code) {
            const int end = block.position() + block.length() - 1;
            if (!codeRanges.isEmpty() && codeRanges.last().end + 1 == block.position())
                codeRanges.last().end = end;
            else
                codeRanges.append({block.position(), end});
        }
        // The extra height goes below each line: a proportional height would push the
        // text down away from its list bullet.
        if (!code) {
            const qreal size = level ? headingSize(level) : fontSize;
            bf.setLineHeight(qMax(0.0, (lineHeight - 1.0) * size * 1.2), QTextBlockFormat::LineDistanceHeight);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(bf);

        // What every character of the block shares; fragments add strong, emphasis,
        // code and links on top.
        QTextCharFormat blockChar;
        blockChar.setProperty(QTextFormat::FontPixelSize, qRound(level ? headingSize(level) : fontSize));
        blockChar.setFontWeight(level ? QFont::Bold : weight);
        blockChar.setFontItalic(italic || quote);
        blockChar.setForeground(level ? headingInk : quote ? quoteColor() : color);
        if (code)
            blockChar.setFontFamilies(mono);
        cursor.setBlockCharFormat(blockChar);

        // Fragments are listed first: a restyled fragment may merge with the next one,
        // which would pull it from under a live iterator.
        struct Span
        {
            int position;
            int length;
            QTextCharFormat was;
        };
        QList<Span> spans;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                spans.append({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (const auto &[position, length, was] : std::as_const(spans)) {
            QTextCharFormat f = blockChar;
            if (was.fontWeight() >= QFont::Bold)
                f.setFontWeight(QFont::Bold);
            if (was.fontItalic())
                f.setFontItalic(true);
            if (was.fontStrikeOut())
                f.setFontStrikeOut(true);
            if (was.fontFixedPitch() || code) {
                f.setFontFamilies(mono);
                f.setFontFixedPitch(true);
                if (!code)
                    f.setBackground(codeBackground());
            }
            if (was.isAnchor()) {
                f.setAnchor(true);
                f.setAnchorHref(was.anchorHref());
                f.setForeground(linkColor);
                f.setFontUnderline(true);
                f.setUnderlineColor(linkColor);
            }
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(f);
        }
    }

    // Code blocks sit in a padded frame on the code surface; from the last one back,
    // so the positions of earlier ones still hold.
    QTextFrameFormat frame;
    frame.setPadding(codePadding);
    frame.setBackground(codeBackground());
    frame.setBorder(0);
    frame.setTopMargin(4);
    frame.setBottomMargin(4);
    std::for_each(codeRanges.crbegin(), codeRanges.crend(), [&](const Range &r) {
        cursor.setPosition(r.start);
        cursor.setPosition(r.end, QTextCursor::KeepAnchor);
        cursor.insertFrame(frame);
    });
}
