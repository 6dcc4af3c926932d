#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// What the window knows about start-up: whether the state holders exist yet (the
// root view loads then) and, if the deployment settings are unusable, why.
class AppShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by start-up")
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(QString settingsError READ settingsError CONSTANT)
public:
    explicit AppShell(QString settingsError, QObject *parent = nullptr)
        : QObject(parent), m_settingsError(std::move(settingsError))
    {
    }

    bool isReady() const { return m_ready; }
    QString settingsError() const { return m_settingsError; }
    void setReady()
    {
        if (!m_ready) {
            m_ready = true;
            Q_EMIT readyChanged();
        }
    }

    // The root view calls this after each frame that follows a (re)build of its
    // content: at start and after every theme or language change.
    Q_INVOKABLE void rootBuilt();

Q_SIGNALS:
    void readyChanged();
    void rootBuiltAfterFrame();

private:
    bool m_ready = false;
    QString m_settingsError;
};
