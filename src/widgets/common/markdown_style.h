#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <array>

class QTextDocument;

// How Markdown text looks: one table read by the restyling pass. Qt's own Markdown
// reader parses; this table then decides every size, weight and colour, so two
// screens differ only by their table. Crosses to QML as a map (toMap / fromMap).
struct MarkdownStyle
{
    Q_GADGET
    Q_PROPERTY(qreal fontSize MEMBER fontSize)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    Q_PROPERTY(bool italic MEMBER italic)
    Q_PROPERTY(QColor headingColor MEMBER headingColor)
    Q_PROPERTY(QColor linkColor MEMBER linkColor)
    Q_PROPERTY(QColor codeSurface MEMBER codeSurface)
    Q_PROPERTY(bool selectable MEMBER selectable)
public:
    qreal fontSize = 14;
    QColor color = Qt::black;
    int weight = 400;        // CSS-style weight, as QFont::Weight
    qreal lineHeight = 1.5;  // multiple of the font's line
    bool italic = false;
    // Heading 1..6 as a multiple of fontSize; all bold.
    std::array<qreal, 6> headingScale{1.5, 1.4, 1.3, 1.2, 1.1, 1.0};
    QColor headingColor;     // invalid: the base colour
    QColor linkColor = Qt::blue;
    QColor codeSurface = Qt::lightGray;  // drawn at codeSurfaceOpacity
    bool selectable = true;

    static constexpr qreal quoteOpacity = 0.7;
    static constexpr qreal codeSurfaceOpacity = 0.3;
    static constexpr int codePadding = 8;

    // The chat's answers: selectable, headings in the text colour.
    static MarkdownStyle chat(const QColor &text, const QColor &primary, const QColor &codeSurface,
                              qreal fontSize = 14, int weight = 500);
    // The dream interpretation: headings in the primary colour, not selectable.
    static MarkdownStyle dream(const QColor &text, const QColor &primary, const QColor &codeSurface,
                               qreal fontSize = 14, int weight = 400);

    qreal headingSize(int level) const;
    QColor quoteColor() const;
    QColor codeBackground() const;

    QVariantMap toMap() const;
    // Keys missing from map keep the defaults above.
    static MarkdownStyle fromMap(const QVariantMap &map);

    // Single line breaks inside paragraphs become hard breaks, as a reader of chat
    // text expects; code blocks, blank lines and block starts stay as written.
    static QString keepLineBreaks(const QString &markdown);

    // Parses markdown into doc and restyles it from this table. Raw HTML is read as
    // text and every picture becomes its alt text: doc never names anything to load,
    // not even for a moment (a view's document would start loading it).
    void render(QTextDocument *doc, const QString &markdown) const;
    // The restyling pass alone, over a document Qt's reader filled.
    void apply(QTextDocument *doc) const;
};

Q_DECLARE_METATYPE(MarkdownStyle)
