#pragma once

#include <QDateTime>
#include <QString>

class Clock;

// The app's only persistent diagnostic output: one line per record in today's file
// under <documents>/logs, files older than a week removed at start-up. The folder and
// its files are readable by their owner only.
// Records logged before init() go nowhere; a record that cannot be written is lost
// alone, and the next one tries the file again. Each text of a record is cut to
// kMaxTextBytes, and a file that reaches the day's cap takes no more records.
class AppLogger
{
public:
    // dirOverride replaces <documents>/logs (tests). Does nothing on a second call.
    // A folder that cannot be created leaves the logger running without a file.
    static void init(const QString &dirOverride = {});
    static bool isInitialized();

    static void info(const QString &message);
    static void warning(const QString &message, const QString &error = {});
    static void error(const QString &message, const QString &error = {}, const QString &stackTrace = {});

    // Secrets (the session token) that must never reach the file: every occurrence in
    // a record is masked. An empty value removes nothing.
    static void addSecret(const QString &secret);
    static void removeSecret(const QString &secret);

    // The file this process writes, empty when running without one.
    static QString logFilePath();
    // Blocks until every record so far is on disk (tests, shutdown).
    static void flush();

    // Cleanup of files older than seven days, by the date in their name.
    static void _cleanOldLogs(const QString &directory, const QDateTime &now);

    // Formats one record exactly as it is written (exposed for tests).
    static QString formatRecord(const QDateTime &time, int level, const QString &message,
                                const QString &error, const QString &stackTrace);

    // Forget everything (tests only).
    static void resetForTests();

    // The most a message, error or stack text keeps (UTF-8); the rest is cut with a note
    // of its full length.
    static constexpr qint64 kMaxTextBytes = 4 * 1024;
    static constexpr qint64 kDefaultDailyCapBytes = 20 * 1024 * 1024;
    // Tests set a small cap; resetForTests restores the default.
    static void setDailyCapBytes(qint64 bytes);

    enum Level { Info = 800, Warning = 900, Severe = 1000 };
};
