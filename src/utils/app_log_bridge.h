#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application log for views (an image that failed to load). Addresses are
// written in their loggable form: no query, no credentials.
// QML: AppLog.error(message, error), AppLog.address(url).
class AppLogBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLog)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void info(const QString &message);
    Q_INVOKABLE static void warning(const QString &message, const QString &error = {});
    Q_INVOKABLE static void error(const QString &message, const QString &error = {});
    // What a log line may show of an address.
    Q_INVOKABLE static QString address(const QString &url);

    static AppLogBridge *create(QQmlEngine *, QJSEngine *) { return new AppLogBridge; }
};
