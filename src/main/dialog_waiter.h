#pragma once

#include <QObject>
#include <QVariant>

// Carries one dialog's answer to the coroutine that opened it.
class DialogWaiter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void done(const QVariant &answer);
};
