/*
 * Implements the Navigator test double. Navigation calls are appended to public lists. Calls that
 * await a result take their answer from answerFor. A held name parks the caller on a new
 * DialogWaiter, queued under that name until answerOpenDialog dequeues it and emits done.
 * Otherwise the next scripted answer for that name is returned, or an invalid QVariant when none
 * is left. Routes pushed for a result share these queues, keyed by route.
 */
#include "support/fake_navigator.h"

#include "main/dialog_waiter.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

void FakeNavigator::answerOpenDialog(const QString &name, const QVariant &answer)
{
    auto it = m_waiters.find(name);
    // With no parked caller for the name, the answer is dropped and no signal is emitted.
    if (it == m_waiters.end() || it->isEmpty())
        return;
    QPointer<DialogWaiter> waiter = it->dequeue();
    // dialogAnswered is emitted even when the waiter has already been destroyed.
    Q_EMIT dialogAnswered(name, answer);
    if (waiter)
        Q_EMIT waiter->done(answer);
}

QStringList FakeNavigator::routeNames() const
{
    QStringList out;
    for (const auto &r : routes)
        out << r.route;
    return out;
}

QStringList FakeNavigator::dialogNames() const
{
    QStringList out;
    for (const auto &d : dialogs)
        out << d.name;
    return out;
}

QStringList FakeNavigator::messageTexts() const
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

void FakeNavigator::pushNamed(const QString &route, const QVariant &argument)
{
    routes.append({QStringLiteral("push"), route, argument});
}

void FakeNavigator::pushReplacementNamed(const QString &route, const QVariant &argument)
{
    routes.append({QStringLiteral("replace"), route, argument});
}

void FakeNavigator::pushNamedAndRemoveAll(const QString &route, const QVariant &argument)
{
    routes.append({QStringLiteral("removeAll"), route, argument});
}

void FakeNavigator::pop() { routes.append({QStringLiteral("pop"), {}, {}}); }

QCoro::Task<QVariant> FakeNavigator::pushNamedForResult(const QString &route, const QVariant &argument)
{
    routes.append({QStringLiteral("push"), route, argument});
    // Resumes only once a scripted or held answer for the route arrives.
    co_return co_await answerFor(route);
}

QCoro::Task<QVariant> FakeNavigator::showDialog(DialogRequest request)
{
    // The name is copied first because request is moved into the list on the next line.
    const QString name = request.name;
    dialogs.append(std::move(request));
    Q_EMIT dialogShown(name);
    co_return co_await answerFor(name);
}

QCoro::Task<QVariant> FakeNavigator::answerFor(QString name)
{
    if (m_held.value(name)) {
        auto *waiter = new DialogWaiter(this);
        m_waiters[name].enqueue(waiter);
        const QVariant answer = co_await qCoro(waiter, &DialogWaiter::done);
        // Deleted later, after the value has been taken; the queue holds QPointers, so a freed
        // waiter reads as null.
        waiter->deleteLater();
        co_return answer;
    }
    auto it = m_answers.find(name);
    // An unscripted or exhausted name answers an invalid QVariant at once.
    if (it == m_answers.end() || it->isEmpty())
        co_return QVariant();
    co_return it->dequeue();
}

void FakeNavigator::showMessageBar(const QString &text, MessageKind kind, int)
{
    // The duration is ignored; only the text and kind are kept.
    messages.append({text, kind});
}
