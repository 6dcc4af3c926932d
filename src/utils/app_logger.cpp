#include "utils/app_logger.h"

#include "utils/app_context.h"
#include "utils/clock.h"
#include "utils/private_files.h"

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
    qint64 size = 0; // bytes in the file, known from its opening
    bool full = false; // the file reached the day's cap: further records are dropped
    qint64 cap = AppLogger::kDefaultDailyCapBytes;
    QStringList secrets; // longest first, so a secret containing another is masked whole
};

LoggerState &state()
{
    static LoggerState s;
    return s;
}

const QString kMask = QStringLiteral("***");
// Ends the note written once when a file reaches the cap; found again at the end of a full file.
const QString kDroppedNote = QStringLiteral("the rest of the day's records are dropped");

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

// Bytes of a UTF-16 unit (or surrogate pair) in UTF-8; a lone surrogate becomes U+FFFD.
int utf8Width(const QString &text, qsizetype i, int &units)
{
    const char16_t c = text.at(i).unicode();
    units = 1;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        units = 2;
        return 4;
    }
    return 3;
}

// A server can answer with megabytes of text, which a record repeats several times: each
// part keeps its first few kilobytes, cut between characters, and says how long it was.
QString cut(const QString &text)
{
    if (text.size() * 3 <= AppLogger::kMaxTextBytes)
        return text;
    qint64 bytes = 0;
    qsizetype end = -1;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const int width = utf8Width(text, i, units);
        if (end < 0 && bytes + width > AppLogger::kMaxTextBytes)
            end = i;
        bytes += width;
        i += units;
    }
    if (end < 0)
        return text;
    return text.left(end) + QStringLiteral("… [cut, %1 bytes in all]").arg(bytes);
}

QString format(const Timestamp &ts, int level, const QString &message, const QString &error,
               const QString &stackTrace)
{
    QString line =
        QLatin1Char('[') + ts.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (ts.micros != 0)
        line += QStringLiteral("%1").arg(ts.micros, 3, 10, QLatin1Char('0'));
    line += QStringLiteral("] ") + levelName(level).leftJustified(7) + QLatin1Char(' ') + cut(message);
    if (!error.isEmpty())
        line += QStringLiteral("\nError: ") + cut(error);
    if (!stackTrace.isEmpty())
        line += QStringLiteral("\nStack: ") + cut(stackTrace);
    line += QLatin1Char('\n');
    return line;
}

QString masked(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        text.replace(secret, kMask);
    return text;
}

bool append(LoggerState &s, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    // A failed append loses this record only: the file is opened afresh for the next.
    if (s.file.write(bytes) != bytes.size() || !s.file.flush()) {
        s.file.close();
        return false;
    }
    s.size += bytes.size();
    return true;
}

// Past the cap, one note says so and the file takes no more records. A file found full
// when opened (a restart on the same day) gets the note only if it lacks it.
void checkCap(LoggerState &s, const Timestamp &ts, bool opening)
{
    if (s.full || s.size < s.cap)
        return;
    s.full = true;
    if (opening) {
        QFile tail(s.filePath);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 512 > 0 ? tail.size() - 512 : 0) &&
            QString::fromUtf8(tail.readAll()).contains(kDroppedNote))
            return;
    }
    append(s, format(ts, AppLogger::Warning,
                     QStringLiteral("This log file reached its limit of %1 bytes; ").arg(s.cap) + kDroppedNote,
                     {}, {}));
}

// Opens the file for appending, creating it (and its folder, if that went missing)
// owner-only with the first record. A failure is warned about once until an open
// succeeds again.
bool open(LoggerState &s, const Timestamp &ts)
{
    if (s.file.isOpen())
        return true;
    s.file.setFileName(s.filePath);
    PrivateFiles::ensureDir(QFileInfo(s.filePath).path());
    if (PrivateFiles::open(s.file, QIODevice::WriteOnly | QIODevice::Append)) {
        s.openFailing = false;
        PrivateFiles::restrictFile(s.filePath);
        s.size = s.file.size();
        checkCap(s, ts, true);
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
    if (!s.initialized || s.filePath.isEmpty() || s.full)
        return;
    // A file that cannot be opened loses this record only; the next one tries again.
    if (!open(s, ts) || s.full)
        return;
    // Masked before cutting, so a cut never leaves the start of a secret behind.
    const QString line = format(ts, level, masked(message, s.secrets), masked(error, s.secrets),
                                masked(stackTrace, s.secrets));
    if (append(s, line))
        checkCap(s, ts, false);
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
    if (!PrivateFiles::ensureDir(dir)) {
        qWarning("AppLogger: cannot create the log folder %s; continuing without a log file",
                 qPrintable(dir));
        return;
    }
    const QDateTime start = now().time.toLocalTime();
    // Named after the start date for the whole life of the process.
    s.filePath =
        QDir(dir).filePath(start.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    _cleanOldLogs(dir, start);
    // Logs written by a version that left them readable to others.
    PrivateFiles::restrictFilesIn(dir, QStringLiteral(".log"));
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

void AppLogger::setDailyCapBytes(qint64 bytes)
{
    QMutexLocker lock(&state().mutex);
    state().cap = bytes;
}

void AppLogger::resetForTests()
{
    LoggerState &s = state();
    QMutexLocker lock(&s.mutex);
    s.file.close();
    s.initialized = false;
    s.filePath.clear();
    s.openFailing = false;
    s.size = 0;
    s.full = false;
    s.cap = kDefaultDailyCapBytes;
    s.secrets.clear();
}
