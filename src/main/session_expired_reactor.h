#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

// The shell's answer to an expired session: while a screen is shown, the
// session-expired dialog, and the login page once its button is pressed. Each
// announcement opens its own dialog.
class SessionExpiredReactor : public QObject
{
    Q_OBJECT
public:
    explicit SessionExpiredReactor(QObject *parent = nullptr);

    static QCoro::Task<> offerLogin();
};
