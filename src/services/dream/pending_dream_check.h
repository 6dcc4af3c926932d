#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

// Asks the server about every pending dream that has no interpretation yet: a finished
// task keeps its interpretation with its entry (the history offers it, not yet saved);
// a failed or unknown one is dropped with a log line; one still running stays pending.
// Runs on the signed-in session (spawnDetached), so it ends quietly at logout.
class PendingDreamCheck : public QObject
{
    Q_OBJECT
public:
    // Starts a check unless one is running, and returns the running one; null when no
    // task waits for its interpretation.
    static PendingDreamCheck *start();

    QCoro::Task<> run();

Q_SIGNALS:
    // An entry got its interpretation or was dropped.
    void changed();

private:
    PendingDreamCheck() = default;
};
