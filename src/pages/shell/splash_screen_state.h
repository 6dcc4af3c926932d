#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The splash screen's timed check: at least 2.5 s, then the session restore,
// then 1 s without the spinner, then home or login.
class SplashScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit SplashScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }

    // Started by the view once it is shown; not awaited.
    Q_INVOKABLE void start();
    QCoro::Task<> _checkAuthStatus();

Q_SIGNALS:
    void loadingChanged();

private:
    bool m_loading = true;
    bool m_started = false;
};
