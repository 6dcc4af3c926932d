#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/timing.h"

#include <QJsonDocument>
#include <QPointer>
#include <QJsonParseError>
#include <QUrl>

namespace {

HttpHeaders sessionHeaders(const QString &token, bool withBody)
{
    HttpHeaders headers{{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
                        {QByteArrayLiteral("X-API-TOKEN"), token.toUtf8()}};
    if (withBody)
        headers.insert(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    return headers;
}

// On the scaled clock like every wait of the dream road, but never under a second: a
// slow turn of a busy machine is no lost answer.
std::chrono::milliseconds requestLimit()
{
    return std::max(Timing::scaled(Timing::dreamRequestLimit), Timing::Ms{1000});
}

// A refused session is told apart: the caller stops instead of asking again.
ErrorKind kindOfStatus(int status) { return status == 401 ? ErrorKind::Unauthorized : ErrorKind::Unknown; }

// The reply body as a JSON object, or the reason it is not one.
std::optional<QJsonObject> decodeObject(const QByteArray &body, QString *cause)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        *cause = error.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *cause = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

} // namespace

QCoro::Task<QJsonObject> ApiService::analyzeDream(QString dreamText, QJsonObject parameters, QObject *owner)
{
    try {
        // The owner may go while the token is read: no call of a gone owner is sent.
        const QPointer<QObject> alive(owner);
        co_await _checkToken();
        if (owner && !alive)
            throw OwnerGone{};
        if (!parameters.contains(QStringLiteral("question")))
            parameters.insert(QStringLiteral("question"), dreamText);
        HttpRequest request{.method = "POST",
                            .url = url(QStringLiteral("/dream/analyze")),
                            .headers = sessionHeaders(_token.value_or(QString()), true),
                            .body = QJsonDocument(parameters).toJson(QJsonDocument::Compact)};
        request.timeout = requestLimit();
        const HttpReply reply = co_await send(std::move(request), owner);
        if (reply.statusCode != 200) {
            const QString message = _getErrorMessage(reply);
            AppLogger::error(QStringLiteral("解梦分析请求失败: ") + message);
            throw ApiException(message, kindOfStatus(reply.statusCode));
        }
        QString cause;
        const std::optional<QJsonObject> decoded = decodeObject(reply.body, &cause);
        if (!decoded) {
            AppLogger::error(QStringLiteral("解析解梦响应失败: ") + cause);
            throw ApiException(QStringLiteral("解析解梦响应失败"), ErrorKind::Format);
        }
        co_return *decoded;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("解梦分析请求异常: ") + errorText(e));
        throw;
    }
}

QCoro::Task<QJsonObject> ApiService::getDreamAnalysisById(QString taskId, QObject *owner)
{
    try {
        // The owner may go while the token is read: no call of a gone owner is sent.
        const QPointer<QObject> alive(owner);
        co_await _checkToken();
        if (owner && !alive)
            throw OwnerGone{};
        // The identifier is one path segment, whatever it holds.
        const QString path = QStringLiteral("/dream/status/") + QString::fromLatin1(QUrl::toPercentEncoding(taskId));
        HttpRequest request{.method = "GET", .url = url(path), .headers = sessionHeaders(_token.value_or(QString()), false)};
        request.timeout = requestLimit();
        const HttpReply reply = co_await send(std::move(request), owner);
        if (reply.statusCode != 200) {
            const QString message = _getErrorMessage(reply);
            AppLogger::error(QStringLiteral("获取梦境分析结果失败: ") + message);
            throw ApiException(message, kindOfStatus(reply.statusCode));
        }
        QString cause;
        const std::optional<QJsonObject> decoded = decodeObject(reply.body, &cause);
        if (!decoded) {
            AppLogger::error(QStringLiteral("解析梦境分析结果响应JSON失败: ") + cause);
            throw ApiException(QStringLiteral("解析梦境分析结果响应失败: ") + cause, ErrorKind::Format);
        }
        co_return *decoded;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取梦境分析结果异常: ") + errorText(e));
        throw;
    }
}
