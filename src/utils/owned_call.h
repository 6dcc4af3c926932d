#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>

class QNetworkReply;

// Thrown into a coroutine whose call or wait belonged to an object that has been
// destroyed (the page closed). Not a std::exception on purpose: error handlers
// (`catch (const std::exception &)`) let it pass, and spawn() ends the task without a
// word. A `catch (...)` must rethrow it.
struct OwnerGone
{
};

// Suspends the awaiting coroutine until `sender` emits `done` or `owner` is destroyed.
// When the owner goes first, `onGone` runs at once (abort the call, stop the timer)
// and the coroutine resumes on the next event-loop turn, outside the owner's
// destructor, with OwnerGone. A null owner only waits for `done`.
class OwnedWait
{
public:
    template <typename Signal>
    OwnedWait(QObject *owner, const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal done,
              std::function<void()> onGone = {})
        : m_owner(owner), m_owned(owner != nullptr), m_onGone(std::move(onGone)),
          m_connectDone([sender, done](std::function<void()> slot) {
              return QObject::connect(sender, done, std::move(slot));
          })
    {
    }
    ~OwnedWait();

    bool await_ready() const noexcept { return false; }
    // Connects only here: the awaiter may be copied before it is awaited.
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const;

private:
    void finish();
    void ownerDestroyed();

    QPointer<QObject> m_owner;
    bool m_owned;
    std::function<void()> m_onGone;
    std::function<QMetaObject::Connection(std::function<void()>)> m_connectDone;
    QMetaObject::Connection m_done, m_gone;
    std::coroutine_handle<> m_awaiting;
    bool m_ownerGone = false;
};

namespace Owned {

// Waits until the reply has finished. When `owner` is destroyed first the reply is
// aborted (the server sees the connection closed) and OwnerGone is thrown.
QCoro::Task<> finished(QNetworkReply *reply, QObject *owner);

} // namespace Owned
