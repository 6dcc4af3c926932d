/*
 * Sends the chart request with the full session headers, and always puts the phone in the body. It
 * then reads a JSON envelope that carries a "code" member itself. A numeric code of zero returns
 * the whole decoded object. Any other code raises ApiException with the server's "message", or a
 * fixed fallback text when there is none. Replies without such an envelope go to
 * ApiResponseHandler::handleResponse, and every exception is logged and rethrown unchanged.
 */
#include "services/api/api_service.h"
#include "services/chart/bazi_service.h"
#include "utils/api_response_handler.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"

#include <QJsonDocument>
#include <QPointer>

QCoro::Task<QJsonObject> ApiService::analyzeBazi(BaziRequest request, QObject *owner)
{
    try {
        // The owner may go while the token is read: no call of a gone owner is sent.
        const QPointer<QObject> alive(owner);
        co_await _checkToken();
        // Only an owner that was given and has since been destroyed stops the call; a null owner
        // never does.
        if (owner && !alive)
            throw OwnerGone{};
        HttpRequest http{.method = "POST",
                         .url = url(QStringLiteral("/bazi/analysis")),
                         .headers = _headers(),
                         .body = request.body(true)};
        const HttpReply reply = co_await send(std::move(http), owner);

        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        const QJsonObject decoded = doc.object();
        if (doc.isObject() && decoded.contains(QStringLiteral("code"))) {
            const QJsonValue code = decoded.value(QStringLiteral("code"));
            // A string code such as "0" is not zero here, so it falls through to the error branch.
            if (code.isDouble() && code.toDouble() == 0)
                co_return decoded;
            const QJsonValue message = decoded.value(QStringLiteral("message"));
            throw ApiException(message.isString() ? message.toString() : QStringLiteral("未知错误"));
        }
        co_return ApiResponseHandler::handleResponse(reply, QStringLiteral("八字排盘分析"));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("八字排盘分析错误"), errorText(e));
        throw;
    }
}
