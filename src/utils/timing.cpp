#include "utils/timing.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <cmath>

namespace {
double g_scale = 1.0;
}

double Timing::scale() { return g_scale; }

void Timing::setScale(double factor) { g_scale = factor < 0 ? 0 : factor; }

Timing::Ms Timing::scaled(Ms d)
{
    if (d.count() <= 0)
        return Ms{0};
    return Ms{static_cast<long long>(std::llround(double(d.count()) * g_scale))};
}

QCoro::Task<> Timing::delay(Ms d)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(scaledMs(d));
    co_await qCoro(&timer).waitForTimeout();
}
