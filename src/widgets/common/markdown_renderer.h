#pragma once

#include <QObject>
#include <QQuickTextDocument>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The views' way to the Markdown style table: the two presets as maps, and the
// restyled rendering straight into a TextEdit's own document (no HTML round trip).
// QML: MarkdownRenderer.preset("chat", {color: ..., linkColor: ...}).
class MarkdownRenderer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "chat" or "dream" (anything else: "chat") with the colours and base text of
    // `values` ("color", "linkColor", "codeSurface", "fontSize", "weight",
    // "lineHeight", "italic"); the preset's own keys win over the rest of `values`.
    Q_INVOKABLE static QVariantMap preset(const QString &name, const QVariantMap &values);
    Q_INVOKABLE static void render(QQuickTextDocument *target, const QString &markdown, const QVariantMap &style);

    static MarkdownRenderer *create(QQmlEngine *, QJSEngine *) { return new MarkdownRenderer; }
};
