#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The one rule for addresses that leave the app (product cards):
// only an absolute http or https address with a host goes to the browser; anything
// else (file:, javascript:, data:, app actions, relative paths) does nothing.
// QML: ExternalLinks.open(address).
class ExternalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The address the rule lets through, or none.
    static std::optional<QUrl> allowed(const QString &address);
    // Opens an allowed address; false when refused or the platform could not open it.
    Q_INVOKABLE static bool open(const QString &address);

    // Tests replace the platform's opener (no browser starts); an empty one restores it.
    using Opener = std::function<bool(const QUrl &)>;
    static void setOpenerForTests(Opener opener);

    static ExternalLinks *create(QQmlEngine *, QJSEngine *) { return new ExternalLinks; }
};
