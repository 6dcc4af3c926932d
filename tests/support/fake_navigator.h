#pragma once

#include "main/navigator.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <QQueue>

// Records what logic asked the navigator to do and answers dialogs from a script.
class FakeNavigator : public Navigator
{
    Q_OBJECT
public:
    struct RouteEvent
    {
        QString op; // "push", "replace", "removeAll", "pop"
        QString route;
        QVariant argument;
    };
    struct MessageEvent
    {
        QString text;
        MessageKind kind;
    };

    bool attached = true;
    UiLanguage uiLanguage = UiLanguage::En;

    QList<RouteEvent> routes;
    QList<DialogRequest> dialogs;
    QList<MessageEvent> messages;

    // The next dialog with this name answers this value (queue per name; an
    // unscripted dialog answers an invalid QVariant at once).
    void scriptDialog(const QString &name, const QVariant &answer) { m_answers[name].enqueue(answer); }
    // Leave dialogs with this name open until answerOpenDialog() is called.
    void holdDialogs(const QString &name) { m_held.insert(name, true); }
    void answerOpenDialog(const QString &name, const QVariant &answer);
    // The same for screens pushed for a result, keyed by route.
    void scriptRoute(const QString &route, const QVariant &answer) { scriptDialog(route, answer); }
    void holdRoutes(const QString &route) { holdDialogs(route); }
    void answerOpenRoute(const QString &route, const QVariant &answer) { answerOpenDialog(route, answer); }

    QStringList routeNames() const;
    QString lastRoute() const { return routes.isEmpty() ? QString() : routes.last().route; }
    QStringList dialogNames() const;
    QStringList messageTexts() const;

    bool hasContext() const override { return attached; }
    UiLanguage language() const override { return uiLanguage; }
    void pushNamed(const QString &route, const QVariant &argument = {}) override;
    void pushReplacementNamed(const QString &route, const QVariant &argument = {}) override;
    void pushNamedAndRemoveAll(const QString &route, const QVariant &argument = {}) override;
    void pop() override;
    // Recorded as a "push"; answers like a dialog (scriptRoute / holdRoutes).
    QCoro::Task<QVariant> pushNamedForResult(const QString &route, const QVariant &argument = {}) override;
    QCoro::Task<QVariant> showDialog(DialogRequest request) override;
    void showMessageBar(const QString &text, MessageKind kind = MessageKind::Info, int durationMs = 4000) override;

Q_SIGNALS:
    void dialogShown(const QString &name);
    void dialogAnswered(const QString &name, const QVariant &answer);

private:
    QCoro::Task<QVariant> answerFor(QString name);

    QHash<QString, QQueue<QVariant>> m_answers;
    QHash<QString, bool> m_held;
    QHash<QString, QQueue<QPointer<class DialogWaiter>>> m_waiters;
};
