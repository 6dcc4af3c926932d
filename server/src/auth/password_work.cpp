/*
 * Runs password hashing and checks on a private thread pool and hands each result back on this
 * object's own thread. Every public call goes through run, which counts the job as in flight,
 * computes it on a pool thread, then queues the callback to this object's thread. There the count
 * drops and the callback runs; an exception from the callback is logged and not propagated.
 */
#include "auth/password_work.h"

#include "auth/password_hasher.h"

#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <exception>

PasswordWork::PasswordWork(QObject *parent) : QObject(parent)
{
    // One core stays with the event loop: hashing is what a login flood brings.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

PasswordWork::~PasswordWork()
{
    // clear drops the jobs that have not started yet, so waitForDone waits only for the ones
    // already running.
    m_pool.clear();
    m_pool.waitForDone();
}

template <typename T> void PasswordWork::run(std::function<T()> work, std::function<void(T)> done)
{
    ++m_inFlight;
    m_pool.start([this, work = std::move(work), done = std::move(done)] {
        T result = work();
        QMetaObject::invokeMethod(
            this,
            [this, result, done] {
                --m_inFlight;
                try {
                    done(result);
                } catch (const std::exception &e) {
                    qWarning().noquote() << "Password work failed:" << e.what();
                } catch (...) {
                    qWarning().noquote() << "Password work failed";
                }
            },
            Qt::QueuedConnection);
    });
}

void PasswordWork::verify(const QString &password, const QString &stored, std::function<void(bool)> done)
{
    run<bool>([password, stored] { return PasswordHasher::verify(password, stored); }, std::move(done));
}

void PasswordWork::verifyDummy(const QString &password, std::function<void(bool)> done)
{
    run<bool>(
        [password] {
            PasswordHasher::verifyDummy(password);
            return false;
        },
        std::move(done));
}

void PasswordWork::hash(const QString &password, std::function<void(QString)> done)
{
    run<QString>([password] { return PasswordHasher::hash(password); }, std::move(done));
}
