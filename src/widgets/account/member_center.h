#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Opens the member centre: reads whether the server allows account deletion, then
// shows the dialog with or without the deletion button. QML: MemberCenter.show(item).
class MemberCenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // caller: the item that asks; nothing opens once it is gone. May be null.
    Q_INVOKABLE void show(QObject *caller = nullptr);
    static QCoro::Task<> _show(QPointer<QObject> caller, bool hasCaller);

    // The deletion setting's reply allows deletion: "data" (or its "value") is "2" or 2.
    static bool _deletionAllowed(const QJsonObject &reply);

    static MemberCenter *create(QQmlEngine *, QJSEngine *) { return new MemberCenter; }
};
