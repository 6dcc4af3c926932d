#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What an avatar view loads for a stored avatar value: "http..." from the network
// when the avatar cache would fetch it too, anything else as a local file.
// QML: AvatarAddress.imageUrl(value).
class AvatarAddress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // An empty URL when there is nothing to load or the address is refused.
    Q_INVOKABLE static QUrl imageUrl(const QString &value);

    static AvatarAddress *create(QQmlEngine *, QJSEngine *) { return new AvatarAddress; }
};
