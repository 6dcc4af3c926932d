#include "support/fake_navigator.h"

#include <QCoro/QCoroSignal>

void FakeNavigator::answerOpenDialog(const QString &name, const QVariant &answer)
{
    Q_EMIT dialogAnswered(name, answer);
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

QCoro::Task<QVariant> FakeNavigator::showDialog(DialogRequest request)
{
    const QString name = request.name;
    dialogs.append(std::move(request));
    Q_EMIT dialogShown(name);
    if (m_held.value(name)) {
        while (true) {
            const auto [answeredName, answer] = co_await qCoro(this, &FakeNavigator::dialogAnswered);
            if (answeredName == name)
                co_return answer;
        }
    }
    auto it = m_answers.find(name);
    if (it == m_answers.end() || it->isEmpty())
        co_return QVariant();
    co_return it->dequeue();
}

void FakeNavigator::showMessageBar(const QString &text, MessageKind kind, int)
{
    messages.append({text, kind});
}
