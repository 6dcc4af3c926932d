#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The sub-page top bar's credit refresh, with its three short messages.
class HeaderWithBackState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshCredits();
};
