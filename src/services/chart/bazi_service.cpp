/*
 * Builds the chart request body in a fixed key order and sends it through the shared ApiService
 * sender, with headers that hold only the given token. The reply is parsed once just to log a
 * malformed body. The result and every error come from ApiResponseHandler::handleResponse, and any
 * exception is logged and rethrown.
 */
#include "services/chart/bazi_service.h"

#include "services/api/api_service.h"
#include "utils/api_response_handler.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/ordered_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

QByteArray BaziRequest::body(bool withPhone) const
{
    OrderedMembers members{
        {QStringLiteral("name"), name},
        {QStringLiteral("birth_date"), birthDate},
        {QStringLiteral("birth_time"), birthTime},
        {QStringLiteral("city"), city},
        {QStringLiteral("sex"), sex},
        {QStringLiteral("language"), language},
        {QStringLiteral("world"), world},
    };
    // With withPhone set and no phone present, the body ends with "phone": "".
    if (withPhone)
        members.append({QStringLiteral("phone"), phone.value_or(QString())});
    return orderedJsonObject(members);
}

BaziService &BaziService::instance()
{
    static BaziService service;
    return service;
}

QCoro::Task<QJsonObject> BaziService::analyzeBazi(QString token, BaziRequest request, QObject *owner)
{
    try {
        HttpHeaders headers = ApiService::tokenOnlyHeaders(token);
        // A phone that is absent or empty is left out of the body entirely.
        const bool withPhone = request.phone && !request.phone->isEmpty();
        HttpRequest http{.method = "POST",
                         .url = ApiService::url(QStringLiteral("/bazi/analysis")),
                         .headers = std::move(headers),
                         .body = request.body(withPhone)};
        const HttpReply reply = co_await ApiService::instance().send(std::move(http), owner);

        QJsonParseError parseError{};
        // The parsed document is discarded: this parse only logs, and the reply goes to
        // handleResponse either way.
        QJsonDocument::fromJson(reply.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            AppLogger::error(QStringLiteral("解析八字排盘分析响应体时出错"), parseError.errorString());

        co_return ApiResponseHandler::handleResponse(reply, QStringLiteral("八字排盘分析"));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("八字排盘分析错误"), errorText(e));
        throw;
    }
}
