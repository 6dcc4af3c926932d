// The member centre's backend calls: the account-deletion setting and the deletion.
#include "services/api/api_service.h"

#include "utils/api_token_manager.h"
#include "utils/app_logger.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A body that is not a JSON object reads as an empty one: it fails every success check.
QJsonObject decodeObject(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// True only for a numeric code equal to zero; a string "0" or a missing code counts as false.
bool isCodeZero(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0;
}

QString messageOf(const QJsonObject &reply)
{
    const QJsonValue message = reply.value(QStringLiteral("message"));
    return message.isString() ? message.toString() : QStringLiteral("未知错误");
}

// Numeric codes print as integers and string codes as they are; anything else, including a missing
// code, prints as "500".
QString codeOf(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    if (code.isDouble())
        return QString::number(code.toInteger());
    if (code.isString())
        return code.toString();
    return QStringLiteral("500");
}
} // namespace

QCoro::Task<QJsonObject> ApiService::getSystemSetting()
{
    // Every failure ends as GeneralError. The inner throws and any other exception are caught
    // below and wrapped again with the "获取系统设置请求失败: " prefix and the kind errorKind finds, so
    // inner messages appear inside the outer one.
    try {
        // No token check and no owner here: the setting is read with whatever headers _headers()
        // gives.
        HttpRequest request{.method = "GET",
                            .url = url(QStringLiteral("/setting/deluser")),
                            .headers = _headers(),
                            .timeout = settingTimeout};
        HttpReply reply;
        try {
            reply = co_await send(std::move(request));
        } catch (const RequestTimeout &) {
            const QString message = QStringLiteral("获取系统设置请求超时");
            AppLogger::error(message);
            throw GeneralError(message);
        }
        const QJsonObject body = decodeObject(reply.body);
        // Success needs status 200 plus either "status": true or a numeric code of zero; a 200
        // reply with neither is a failure.
        if (reply.statusCode == 200 &&
            (body.value(QStringLiteral("status")) == QJsonValue(true) || isCodeZero(body)))
            co_return body;
        const QString message = QStringLiteral("获取系统设置失败: ") + messageOf(body);
        AppLogger::error(message);
        throw GeneralError(message);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取系统设置异常"), errorText(e));
        throw GeneralError(QStringLiteral("获取系统设置请求失败: ") + errorText(e), errorKind(e));
    }
}

QCoro::Task<QJsonObject> ApiService::deleteUser(QString language)
{
    try {
        // Unlike the setting read, deletion checks the token first.
        co_await _checkToken();
        HttpRequest request{
            .method = "DELETE",
            .url = url(QStringLiteral("/auth/delete-user"), {{QStringLiteral("language"), language}}),
            .headers = _headers(),
            .timeout = deleteUserTimeout};
        HttpReply reply;
        try {
            reply = co_await send(std::move(request));
        } catch (const RequestTimeout &) {
            const QString message = QStringLiteral("删除用户请求超时");
            AppLogger::error(message);
            throw GeneralError(message);
        }
        const QJsonObject body = decodeObject(reply.body);
        if (reply.statusCode == 200 && isCodeZero(body)) {
            // The account is gone on the server whatever happens below; a keyring that
            // cannot forget the token (logged there) must not turn that into a failure.
            clearSessionToken();
            try {
                co_await ApiTokenManager::clearToken();
            } catch (const std::exception &) {
            }
            co_return body;
        }
        const QString message = messageOf(body);
        // A body such as {"code": 1003, "message": "x"} logs "删除用户失败: [1003] x" and raises
        // ApiException("x").
        AppLogger::error(QStringLiteral("删除用户失败: [%1] %2").arg(codeOf(body), message));
        throw ApiException(message);
    } catch (const ApiException &e) {
        AppLogger::error(QStringLiteral("删除用户异常"), errorText(e));
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除用户异常"), errorText(e));
        throw GeneralError(QStringLiteral("删除用户请求失败: ") + errorText(e), errorKind(e));
    }
}
