/*
 * Bridges QML to MarkdownStyle. preset builds a chat or dream style from a map and returns it as a
 * map, and render reads such a map back into a style and renders Markdown into a text document.
 */
#include "widgets/common/markdown_renderer.h"

#include "widgets/common/markdown_style.h"

#include <QQuickTextDocument>

QVariantMap MarkdownRenderer::preset(const QString &name, const QVariantMap &values)
{
    MarkdownStyle given = MarkdownStyle::fromMap(values);
    // Any name other than "dream" gives the chat preset. The weight defaults to 400 for dream and
    // 500 for chat when the map has no "weight".
    const bool dream = name == QLatin1String("dream");
    MarkdownStyle s = dream ? MarkdownStyle::dream(given.color, given.linkColor, given.codeSurface, given.fontSize,
                                                   values.contains(QStringLiteral("weight")) ? given.weight : 400)
                            : MarkdownStyle::chat(given.color, given.linkColor, given.codeSurface, given.fontSize,
                                                  values.contains(QStringLiteral("weight")) ? given.weight : 500);
    s.lineHeight = given.lineHeight;
    s.italic = given.italic;
    return s.toMap();
}

void MarkdownRenderer::render(QQuickTextDocument *target, const QString &markdown, const QVariantMap &style)
{
    // A null target, or one without a document, is ignored.
    if (!target || !target->textDocument())
        return;
    MarkdownStyle::fromMap(style).render(target->textDocument(), markdown);
}
