#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Starts a task nobody awaits. Anything that escapes it is logged, never thrown
// into the event loop.
void spawn(QCoro::Task<> task, QString what = {});
