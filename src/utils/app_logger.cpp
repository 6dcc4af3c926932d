// Placeholder until the real logger lands.
#include "utils/app_logger.h"
#include <QDateTime>
void AppLogger::init(const QString &) {}
bool AppLogger::isInitialized() { return false; }
void AppLogger::info(const QString &) {}
void AppLogger::warning(const QString &, const QString &) {}
void AppLogger::error(const QString &, const QString &, const QString &) {}
void AppLogger::addSecret(const QString &) {}
void AppLogger::removeSecret(const QString &) {}
QString AppLogger::logFilePath() { return {}; }
void AppLogger::flush() {}
void AppLogger::_cleanOldLogs(const QString &, const QDateTime &) {}
QString AppLogger::formatRecord(const QDateTime &, int, const QString &, const QString &, const QString &) { return {}; }
void AppLogger::resetForTests() {}
