#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The public address message views hand to the self-loading product list: fetched
// once per run when the first message is built, never cleared. A failed lookup
// leaves "0.0.0.0" and is not tried again.
class PublicIpCache : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Empty until the lookup has ended.
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
public:
    static PublicIpCache *instance();
    static PublicIpCache *create(QQmlEngine *, QJSEngine *);

    QString address() const { return m_address; }
    // The first call starts the lookup; later ones do nothing.
    Q_INVOKABLE void _ensureInitialized();

    static QCoro::Task<QString> _getUserIp();
    // Forgets everything (tests).
    void resetForTests();

Q_SIGNALS:
    void addressChanged();

private:
    explicit PublicIpCache(QObject *parent = nullptr) : QObject(parent) {}
    QCoro::Task<> _initIPFetch();

    QString m_address;
    bool m_fetching = false;
    bool m_initialized = false;
};
