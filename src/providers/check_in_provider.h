#pragma once

#include "models/check_in_settings.h"
#include "models/check_in_status.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CheckInService;
class QQmlEngine;
class QJSEngine;

// The latest check-in status and reward settings of the signed-in user. A refresh
// announces only what it changed: statusChanged for the status properties,
// settingsChanged for the reward properties. Created once by start-up; the root
// calls initialize() after each build of its content.
class CheckInProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One record each: its fields are replaced together.
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(bool todayChecked READ todayChecked NOTIFY statusChanged)
    Q_PROPERTY(qint64 continuousDays READ continuousDays NOTIFY statusChanged)
    Q_PROPERTY(qint64 maxContinuousDays READ maxContinuousDays NOTIFY statusChanged)
    Q_PROPERTY(qint64 totalPoints READ totalPoints NOTIFY statusChanged)
    Q_PROPERTY(QStringList monthRecords READ monthRecords NOTIFY statusChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY settingsChanged)
    Q_PROPERTY(qint64 dailyPoints READ dailyPoints NOTIFY settingsChanged)
    // [{days, points}] in the server's order; empty without settings.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY settingsChanged)
    // The last refresh of the status or of the settings failed; what was known before
    // stays shown.
    Q_PROPERTY(bool refreshFailed READ refreshFailed NOTIFY refreshFailedChanged)
    // A status request is on its way.
    Q_PROPERTY(bool statusLoading READ statusLoading NOTIFY statusLoadChanged)
    // The last status request failed (a status loaded before may still be held).
    Q_PROPERTY(bool statusFailed READ statusFailed NOTIFY statusLoadChanged)
public:
    // No default constructor: QML must get the instance start-up made, through create().
    explicit CheckInProvider(QObject *parent);
    ~CheckInProvider() override;

    static CheckInProvider *instance();
    static CheckInProvider *create(QQmlEngine *, QJSEngine *);

    const std::optional<CheckInStatus> &status() const { return m_status; }
    const std::optional<CheckInSettings> &settings() const { return m_settings; }

    bool hasStatus() const { return m_status.has_value(); }
    bool todayChecked() const { return m_status && m_status->todayChecked; }
    qint64 continuousDays() const { return m_status ? m_status->continuousDays : 0; }
    qint64 maxContinuousDays() const { return m_status ? m_status->maxContinuousDays : 0; }
    qint64 totalPoints() const { return m_status ? m_status->totalPoints : 0; }
    QStringList monthRecords() const { return m_status ? m_status->monthRecords : QStringList(); }
    bool hasSettings() const { return m_settings.has_value(); }
    qint64 dailyPoints() const { return m_settings ? m_settings->dailyPoints : 0; }
    QVariantList rules() const;
    bool refreshFailed() const { return m_statusFailed || m_settingsFailed; }
    bool statusLoading() const { return m_statusRequests > 0; }
    bool statusFailed() const { return m_statusFailed; }

    // Never raise: a failure is logged, keeps what was known and sets refreshFailed.
    QCoro::Task<> refreshCheckInStatus(QString language);
    QCoro::Task<> refreshCheckInSettings(QString language);
    // Status, then settings.
    QCoro::Task<> initialize(QString language);
    // The "data" of a successful check-in, or none without a session token. A repeat
    // on the same day refreshes the status and raises GeneralError "already_checked_in";
    // any other failure is raised as "签到请求失败: " and its cause, with the cause's kind.
    // When the server may have checked in although no usable answer came back (a cut or
    // late reply), the status is refreshed before the failure is raised: it tells the
    // caller what the server did.
    QCoro::Task<std::optional<QJsonObject>> checkIn(QString language);

Q_SIGNALS:
    void statusChanged();
    void settingsChanged();
    void refreshFailedChanged();
    void statusLoadChanged();

private:
    CheckInService &m_service;
    std::optional<CheckInStatus> m_status;
    std::optional<CheckInSettings> m_settings;
    bool m_statusFailed = false;
    bool m_settingsFailed = false;
    int m_statusRequests = 0;
};
