#include "utils/app_logger.h"

#include "utils/app_context.h"
#include "utils/clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <typeinfo>

namespace {

// One ordered writer: every record is formatted and appended under this lock, so the
// file holds records in the order they were logged.
struct LoggerState
{
    QMutex mutex;
    bool initialized = false;
    QString filePath;
    QFile file;
    bool openFailing = false; // the last attempt to open the file failed (warned once per streak)
    QStringList secrets; // longest first, so a secret containing another is masked whole
};

LoggerState &state()
{
    static LoggerState s;
    return s;
}

const QString kMask = QStringLiteral("***");

struct Timestamp
{
    QDateTime time; // millisecond precision
    int micros = 0; // the microseconds within that millisecond
};

// A test's clock decides "now" (tests set the date); otherwise the system clock, which
// also gives the microseconds. The app's own Clock is the system clock.
Timestamp now()
{
    const Clock *clock = AppContext::isInstalled() ? AppContext::current().clock : nullptr;
    if (clock && typeid(*clock) != typeid(Clock))
        return {clock->now(), 0};
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return {QDateTime::fromMSecsSinceEpoch(us / 1000), int(us % 1000)};
}

QString levelName(int level)
{
    switch (level) {
    case AppLogger::Info:
        return QStringLiteral("INFO");
    case AppLogger::Warning:
        return QStringLiteral("WARNING");
    case AppLogger::Severe:
        return QStringLiteral("SEVERE");
    }
    return QString::number(level);
}

QString format(const Timestamp &ts, int level, const QString &message, const QString &error,
               const QString &stackTrace)
{
    QString line =
        QLatin1Char('[') + ts.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (ts.micros != 0)
        line += QStringLiteral("%1").arg(ts.micros, 3, 10, QLatin1Char('0'));
    line += QStringLiteral("] ") + levelName(level).leftJustified(7) + QLatin1Char(' ') + message;
    if (!error.isEmpty())
        line += QStringLiteral("\nError: ") + error;
    if (!stackTrace.isEmpty())
        line += QStringLiteral("\nStack: ") + stackTrace;
    line += QLatin1Char('\n');
    return line;
}

QString masked(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        text.replace(secret, kMask);
    return text;
}

// Opens the file for appending, creating it (and its folder, if that went missing)
// with the first record. A failure is warned about once until an open succeeds again.
bool open(LoggerState &s)
{
    if (s.file.isOpen())
        return true;
    s.file.setFileName(s.filePath);
    QDir().mkpath(QFileInfo(s.filePath).path());
    if (s.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        s.openFailing = false;
        return true;
    }
    if (!s.openFailing)
        qWarning("AppLogger: cannot open the log file %s: %s; records are lost until it opens again",
                 qPrintable(s.filePath), qPrintable(s.file.errorString()));
    s.openFailing = true;
    return false;
}

void write(int level, const QString &message, const QString &error, const QString &stackTrace)
{
    LoggerState &s = state();
    const Timestamp ts = now();
    QMutexLocker lock(&s.mutex);
    if (!s.initialized || s.filePath.isEmpty())
        return;
    // A file that cannot be opened loses this record only; the next one tries again.
    if (!open(s))
        return;
    const QString line = format(ts, level, masked(message, s.secrets), masked(error, s.secrets),
                                masked(stackTrace, s.secrets));
    const QByteArray bytes = line.toUtf8();
    // A failed append loses this record only: the file is opened afresh for the next.
    if (s.file.write(bytes) != bytes.size() || !s.file.flush())
        s.file.close();
}

} // namespace

void AppLogger::init(const QString &dirOverride)
{
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.initialized)
        return;
    s.initialized = true;

    QString dir = dirOverride;
    if (dir.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty()) {
            qWarning("AppLogger: no documents folder; continuing without a log file");
            return;
        }
        dir = documents + QStringLiteral("/logs");
    }
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
        qWarning("AppLogger: cannot create the log folder %s; continuing without a log file",
                 qPrintable(dir));
        return;
    }
    const QDateTime start = now().time.toLocalTime();
    // Named after the start date for the whole life of the process.
    s.filePath =
        QDir(dir).filePath(start.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    _cleanOldLogs(dir, start);
}

bool AppLogger::isInitialized()
{
    QMutexLocker lock(&state().mutex);
    return state().initialized;
}

void AppLogger::info(const QString &message)
{
    write(Info, message, {}, {});
}

void AppLogger::warning(const QString &message, const QString &error)
{
    write(Warning, message, error, {});
}

void AppLogger::error(const QString &message, const QString &error, const QString &stackTrace)
{
    write(Severe, message, error, stackTrace);
}

void AppLogger::addSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.secrets.contains(secret))
        return;
    s.secrets.append(secret);
    std::stable_sort(s.secrets.begin(), s.secrets.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void AppLogger::removeSecret(const QString &secret)
{
    QMutexLocker lock(&state().mutex);
    state().secrets.removeAll(secret);
}

QString AppLogger::logFilePath()
{
    QMutexLocker lock(&state().mutex);
    return state().filePath;
}

void AppLogger::flush()
{
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file.isOpen())
        s.file.flush();
}

void AppLogger::_cleanOldLogs(const QString &directory, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !entry.fileName().endsWith(QStringLiteral(".log")))
            continue;
        const QDate date = QDate::fromString(entry.fileName().remove(QStringLiteral(".log")), Qt::ISODate);
        if (!date.isValid())
            continue;
        // Counted in calendar days so a daylight-saving change cannot keep an old file a day longer.
        if (date.daysTo(today) > 7)
            QFile::remove(entry.filePath());
    }
}

QString AppLogger::formatRecord(const QDateTime &time, int level, const QString &message,
                                const QString &error, const QString &stackTrace)
{
    return format({time, 0}, level, message, error, stackTrace);
}

void AppLogger::resetForTests()
{
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    s.file.close();
    s.initialized = false;
    s.filePath.clear();
    s.openFailing = false;
    s.secrets.clear();
}
