#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QObject;

// Starts a task nobody awaits. Anything that escapes it is logged, never thrown
// into the event loop; a task whose owner went away (OwnerGone) ends without a word.
void spawn(QCoro::Task<> task, QString what = {});

// The owner of process-wide helpers that belong to no account (a cache of the public
// address). It lives as long as the application object.
QObject *processOwner();

// The owner of work that must go on after the page that started it has closed (an
// analysis run that keeps saving, a paid request still answering). It belongs to the
// signed-in session: endSessionWork() deletes it, so every call and wait it owns
// ends quietly before another account's records can be touched. The next call makes
// a fresh owner for the next session.
QObject *sessionOwner();
void endSessionWork();

// Starts `task` (usually runner->run()) with `runner` handed to sessionOwner(): it
// outlives the page that created it, ends with the session, and is deleted once the
// task has ended. The task's calls and waits take `runner` as their owner; the page
// only listens to it.
void spawnDetached(QObject *runner, QCoro::Task<> task, QString what = {});
