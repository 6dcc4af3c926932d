#pragma once

#include <QDateTime>

// Source of "now". Production reads the system clock; tests set the date they need.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
};
