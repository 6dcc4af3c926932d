#pragma once

#include "models/check_in_settings.h"
#include "models/check_in_status.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

// The three check-in calls. Each sends the session token as "X-API-TOKEN" (no
// "Authorization"), the language code, and gives up after ten seconds.
class CheckInService
{
public:
    static CheckInService &instance();

    // POST /check-in. The "data" object of a success. A repeat on the same day raises
    // GeneralError "already_checked_in"; every other failure raises
    // GeneralError "签到请求失败: " + the cause's text, of the cause's kind (a cut or late
    // reply stays a Connection or Timeout failure, the server's own no is Rejected).
    QCoro::Task<QJsonObject> checkIn(QString token, QString language);
    // GET /check-in/status; raises "获取签到状态请求失败: " + the cause's text.
    QCoro::Task<CheckInStatus> getCheckInStatus(QString token, QString language);
    // GET /check-in/settings; raises "获取签到设置请求失败: " + the cause's text.
    QCoro::Task<CheckInSettings> getCheckInSettings(QString token, QString language);

    // The marker a repeated check-in carries up to the dialog.
    static inline const QString alreadyCheckedIn = QStringLiteral("already_checked_in");

private:
    CheckInService() = default;
};
