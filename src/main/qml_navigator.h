#pragma once

#include "main/navigator.h"

#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The navigator the running app uses: C++ asks, the root view (MyApp.qml) does it
// (a StackView for routes, a dialog host, a message-bar host) and reports back.
class QmlNavigator : public Navigator
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppNavigator)
    QML_SINGLETON
    Q_PROPERTY(bool attached READ hasContext NOTIFY attachedChanged)
    // The route of the screen on top, as the root view reports it.
    Q_PROPERTY(QString currentRoute READ currentRoute WRITE setCurrentRoute NOTIFY currentRouteChanged)
public:
    // No default constructor: QML must get the instance start-up made, through create().
    explicit QmlNavigator(QObject *parent);
    ~QmlNavigator() override;

    bool hasContext() const override { return m_attached; }
    UiLanguage language() const override;

    Q_INVOKABLE void pushNamed(const QString &route, const QVariant &argument = {}) override;
    Q_INVOKABLE void pushReplacementNamed(const QString &route, const QVariant &argument = {}) override;
    Q_INVOKABLE void pushNamedAndRemoveAll(const QString &route, const QVariant &argument = {}) override;
    Q_INVOKABLE void pop() override;
    QCoro::Task<QVariant> pushNamedForResult(const QString &route, const QVariant &argument = {}) override;
    // Closes the screen on top with an answer for whoever pushed it for one.
    Q_INVOKABLE void popWithResult(const QVariant &result);
    QCoro::Task<QVariant> showDialog(DialogRequest request) override;
    void showMessageBar(const QString &text, MessageKind kind = MessageKind::Info, int durationMs = 4000) override;

    // For QML: open a dialog without waiting for its answer.
    Q_INVOKABLE void openDialog(const QString &name, const QVariantMap &properties = {});
    Q_INVOKABLE void showMessage(const QString &text, int kind = 0, int durationMs = 4000)
    {
        showMessageBar(text, MessageKind(kind), durationMs);
    }

    // Called by the root view.
    Q_INVOKABLE void attach(bool attached);
    Q_INVOKABLE void dialogFinished(int id, const QVariant &answer);
    // A screen pushed for a result left the stack (answer invalid unless popped with one).
    Q_INVOKABLE void routeFinished(int id, const QVariant &answer) { dialogFinished(id, answer); }
    QString currentRoute() const { return m_currentRoute; }
    void setCurrentRoute(const QString &route)
    {
        if (route != m_currentRoute) {
            m_currentRoute = route;
            Q_EMIT currentRouteChanged();
        }
    }

    static QmlNavigator *instance();
    static QmlNavigator *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void attachedChanged();
    void currentRouteChanged();
    // resultId > 0: the screen answers routeFinished(resultId, ...) when it leaves.
    // For "pop" the argument is the answer.
    void routeRequested(const QString &op, const QString &route, const QVariant &argument, int resultId);
    void dialogRequested(int id, const QString &name, const QVariantMap &properties, bool dismissible);
    void messageRequested(const QString &text, int kind, int durationMs);

private:
    bool checkRoute(const QString &route, const QVariant &argument) const;

    bool m_attached = false;
    QString m_currentRoute;
    int m_nextDialogId = 1;
    // One waiter per open dialog or screen pushed for a result, so each answer
    // resumes exactly its own caller.
    QHash<int, QPointer<class DialogWaiter>> m_waiters;
};
