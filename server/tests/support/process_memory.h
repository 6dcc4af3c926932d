#pragma once

#include <QtGlobal>
#include <functional>

// The resident memory of this process (server and test client together), as
// the system counts it; -1 where /proc/self/statm is missing.
qint64 residentBytes();

// Runs the event loop until `done` holds or `timeoutMs` pass, reading the
// resident memory every few milliseconds; returns the highest reading.
qint64 peakResidentBytesUntil(const std::function<bool()> &done, int timeoutMs);

constexpr qint64 kMiB = 1024 * 1024;
