/*
 * Forwards the QML log calls to AppLogger unchanged; address parses the text as a QUrl and returns
 * its loggable form.
 */
#include "utils/app_log_bridge.h"

#include "utils/app_logger.h"
#include "utils/loggable_address.h"

#include <QUrl>

void AppLogBridge::info(const QString &message) { AppLogger::info(message); }

void AppLogBridge::warning(const QString &message, const QString &error) { AppLogger::warning(message, error); }

void AppLogBridge::error(const QString &message, const QString &error) { AppLogger::error(message, error); }

QString AppLogBridge::address(const QString &url) { return loggableAddress(QUrl(url)); }
