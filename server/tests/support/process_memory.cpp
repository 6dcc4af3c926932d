/*
 * Reads this process's resident memory from /proc/self/statm and samples it while the event loop
 * runs, keeping the highest value; where the file is missing, readings are -1.
 */
#include "support/process_memory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

qint64 residentBytes()
{
#ifdef Q_OS_UNIX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages, e.g. 2500 pages of 4096 bytes give 10240000 bytes.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#else
    return -1;
#endif
}

qint64 peakResidentBytesUntil(const std::function<bool()> &done, int timeoutMs)
{
    qint64 peak = residentBytes();
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QTest::qWait(10);
        peak = std::max(peak, residentBytes());
    }
    // A last reading after the loop covers the state at the moment done held.
    return std::max(peak, residentBytes());
}
