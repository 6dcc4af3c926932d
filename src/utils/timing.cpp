/*
 * Scales every wait by one process-wide factor and runs each wait as a coroutine on a QTimer. The
 * timer is either local or a child of a given owner; in the second case, destroying the owner ends
 * the wait with OwnerGone.
 */
#include "utils/timing.h"

#include "utils/owned_call.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>

namespace {
double g_scale = 1.0;
}

double Timing::scale() { return g_scale; }

// A negative factor is clamped to zero, which makes every wait zero-length.
void Timing::setScale(double factor) { g_scale = factor < 0 ? 0 : factor; }

Timing::Ms Timing::scaled(Ms d)
{
    if (d.count() <= 0)
        return Ms{0};
    // Rounds to the nearest millisecond: 1500 ms at scale 0.001 gives 2 ms.
    return Ms{static_cast<long long>(std::llround(double(d.count()) * g_scale))};
}

QCoro::Task<> Timing::delay(Ms d)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(scaledMs(d));
    co_await qCoro(&timer).waitForTimeout();
}

QCoro::Task<> Timing::delay(Ms d, QObject *owner)
{
    if (!owner) {
        co_await delay(d);
        co_return;
    }
    // A child of the owner, so it cannot outlive it.
    QPointer<QTimer> timer = new QTimer(owner);
    // Later: this runs inside the timer's own timeout signal.
    const auto cleanup = qScopeGuard([timer] {
        if (timer)
            timer->deleteLater();
    });
    timer->setSingleShot(true);
    timer->start(scaledMs(d));
    OwnedWait wait(owner, timer.data(), &QTimer::timeout, [timer] {
        if (timer)
            timer->stop();
    });
    co_await wait;
}
