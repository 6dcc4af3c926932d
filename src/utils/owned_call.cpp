#include "utils/owned_call.h"

#include <QPointer>

#include <QCoreApplication>
#include <QNetworkReply>

OwnedWait::~OwnedWait()
{
    QObject::disconnect(m_done);
    QObject::disconnect(m_gone);
}

void OwnedWait::await_resume() const
{
    if (m_ownerGone)
        throw OwnerGone{};
}

void OwnedWait::await_suspend(std::coroutine_handle<> awaiting)
{
    m_awaiting = awaiting;
    m_done = m_connectDone([this] { finish(); });
    if (m_owner)
        m_gone = QObject::connect(m_owner, &QObject::destroyed, [this] { ownerDestroyed(); });
    else if (m_owned)
        ownerDestroyed();
}

void OwnedWait::finish()
{
    QObject::disconnect(m_done);
    QObject::disconnect(m_gone);
    if (m_awaiting)
        std::exchange(m_awaiting, nullptr).resume();
}

void OwnedWait::ownerDestroyed()
{
    // Disconnected first, so the abort below does not count as the answer.
    QObject::disconnect(m_done);
    QObject::disconnect(m_gone);
    m_ownerGone = true;
    if (m_onGone)
        m_onGone();
    const std::coroutine_handle<> awaiting = std::exchange(m_awaiting, nullptr);
    if (!awaiting)
        return;
    // Not from inside the owner's destructor: the flow unwinds on the next turn.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    else
        awaiting.resume();
}

QCoro::Task<> Owned::finished(QNetworkReply *reply, QObject *owner)
{
    if (reply->isFinished())
        co_return;
    // The reply may be gone first (its network manager closed at exit).
    OwnedWait wait(owner, reply, &QNetworkReply::finished, [guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->abort();
    });
    co_await wait;
}
