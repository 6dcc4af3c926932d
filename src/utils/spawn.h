#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QObject;

// Starts a task nobody awaits. Anything that escapes it is logged, never thrown
// into the event loop; a task whose owner went away (OwnerGone) ends without a word.
void spawn(QCoro::Task<> task, QString what = {});

// The owner of flows that must go on after the page that started them has closed
// (an analysis run that keeps saving). It lives as long as the application object.
QObject *processOwner();

// Starts `task` (usually runner->run()) with `runner` handed to processOwner(): it
// outlives the page that created it and is deleted once the task has ended. The
// task's calls and waits take `runner` as their owner; the page only listens to it.
void spawnDetached(QObject *runner, QCoro::Task<> task, QString what = {});
