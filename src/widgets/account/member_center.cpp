/*
 * Opens the member-centre dialog after asking the server whether account deletion is allowed, and
 * passes the answer in as canDeleteAccount. A failed settings request is logged and leaves
 * deletion off. The dialog is skipped when the caller was destroyed in the meantime or no
 * navigator context exists.
 */
#include "widgets/account/member_center.h"

#include "main/navigator.h"
#include "services/api/api_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"

namespace {
bool isTwo(const QJsonValue &value)
{
    // Accepts both the string "2" and the number 2; any other type or value gives false.
    return (value.isString() && value.toString() == QLatin1String("2")) ||
           (value.isDouble() && value.toDouble() == 2);
}
} // namespace

void MemberCenter::show(QObject *caller)
{
    // hasCaller records whether a caller was given at all, because the QPointer alone cannot tell
    // a null caller from a destroyed one.
    spawn(_show(QPointer<QObject>(caller), caller != nullptr), QStringLiteral("打开会员中心失败"));
}

QCoro::Task<> MemberCenter::_show(QPointer<QObject> caller, bool hasCaller)
{
    bool canDeleteAccount = false;
    try {
        const QJsonObject reply = co_await ApiService::instance().getSystemSetting();
        canDeleteAccount = _deletionAllowed(reply);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("预加载删除用户设置失败"), errorText(e));
    }

    Navigator *nav = AppContext::current().navigator;
    if ((hasCaller && !caller) || !nav || !nav->hasContext())
        co_return;
    DialogRequest request{.name = QStringLiteral("MemberCenterDialog"),
                          .properties = {{QStringLiteral("canDeleteAccount"), canDeleteAccount}}};
    co_await nav->showDialog(std::move(request));
}

bool MemberCenter::_deletionAllowed(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        // An object without "value" denies deletion.
        return object.contains(QStringLiteral("value")) && isTwo(object.value(QStringLiteral("value")));
    }
    return isTwo(data);
}
