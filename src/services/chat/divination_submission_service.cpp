/*
 * Talks to the divination API in two steps: a POST to /ai/submit that yields a request id, then
 * repeated requests to /ai/status/ plus the id until the answer is completed, failed or the
 * attempts run out. submitDivinationRequest wraps _requestDivination and turns its Submitted
 * result into an ApiResponse whose message is one of the class's fixed messages, which the handler
 * compares to choose the error kind. Credit refusals are detected with CreditRules on both
 * endpoints. OwnerGone is always rethrown; other std::exceptions become logged failure values.
 */
#include "services/chat/divination_submission_service.h"

#include "services/api/api_exception.h"
#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/ordered_json.h"
#include "utils/owned_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

HttpHeaders jsonHeaders(const QString &token)
{
    // Shared by submit and poll; the token goes in X-API-TOKEN as UTF-8 bytes.
    return {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-API-TOKEN", token.toUtf8()}};
}

// A JSON value as the log shows it: numbers and texts plainly, anything else as JSON.
QString valueText(const QJsonValue &value)
{
    // Undefined gives an empty text, so a missing "message" counts as no message.
    if (value.isUndefined())
        return QString();
    if (value.isDouble() || value.isString() || value.isBool())
        return value.toVariant().toString();
    // A lone value is wrapped in an array so QJsonDocument can serialise it, then the brackets are
    // cut: {"a":1} becomes [{"a":1}] and back; null becomes "null".
    const QString wrapped = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

// Requires a JSON number: the string "0" is not code 0.
bool isCode(const QJsonValue &code, int expected) { return code.isDouble() && code.toDouble() == expected; }

} // namespace

DivinationSubmissionService &DivinationSubmissionService::instance()
{
    static DivinationSubmissionService service;
    return service;
}

QByteArray DivinationSubmissionService::submitBody(const QString &question, const QString &language,
                                                   const BaziResult &chart)
{
    // Built from the question, language and chart fields; the chart's eightCharacters is sent as
    // "userInfo" and prompt_type as a string.
    return orderedJsonObject({
        {QStringLiteral("question"), question},
        {QStringLiteral("language"), language},
        {QStringLiteral("prompt_type"), QStringLiteral("2")},
        {QStringLiteral("name"), chart.name},
        {QStringLiteral("userInfo"), chart.eightCharacters},
        {QStringLiteral("solar_date"), chart.solarDate},
        {QStringLiteral("lunar_date"), chart.lunarDate},
        {QStringLiteral("gender"), chart.gender},
        {QStringLiteral("wuxing"), chart.wuxing},
        {QStringLiteral("zodiac"), chart.zodiac},
    });
}

QCoro::Task<ApiResponse> DivinationSubmissionService::submitDivinationRequest(QString question, QString language,
                                                                              QString token, BaziResult chart,
                                                                              QObject *owner)
{
    try {
        const Submitted submitted = co_await _requestDivination(question, language, token, chart, owner);
        // A request id means success; otherwise a refusal gives the credits message and any other
        // outcome the request-failed message.
        if (submitted.requestId)
            co_return ApiResponse{.success = true, .data = submitted.requestId, .message = QStringLiteral("success")};
        co_return ApiResponse{.success = false,
                              .message = submitted.refused ? insufficientCreditsMessage : requestFailedMessage};
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("提交占卜请求时出错"), errorText(e));
    } catch (...) {
        AppLogger::error(QStringLiteral("提交占卜请求时出错"), QStringLiteral("unknown error"));
    }
    // Reached only through a caught exception, which the handler shows as a network error.
    co_return ApiResponse{.success = false, .message = networkErrorMessage};
}

QCoro::Task<DivinationSubmissionService::Submitted>
DivinationSubmissionService::_requestDivination(QString question, QString language, QString token, BaziResult chart,
                                                QObject *owner)
{
    Submitted out;
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = ApiService::url(QStringLiteral("/ai/submit"));
        request.headers = jsonHeaders(token);
        request.headers.insert("Content-Type", "application/json; charset=utf-8");
        request.body = submitBody(question, language, chart);
        const HttpReply reply = co_await ApiService::instance().send(request, owner);
        const QString body = reply.decodedText();
        // Stored before the status check, so it holds the latest body even of a failed request.
        _lastResponseBody = body;
        // Decided before the status check: a refusal with a non-200 status still returns refused,
        // and the caller reports missing credits.
        out.refused = CreditRules::isRefusal(reply, CreditRules::Endpoint::charged);

        if (reply.statusCode != 200) {
            AppLogger::error(QStringLiteral("占卜请求失败，状态码: ") + QString::number(reply.statusCode) +
                             QStringLiteral("，响应内容: ") + body);
            co_return out;
        }
        const std::optional<QJsonObject> json = reply.jsonObject();
        if (!json) {
            AppLogger::error(QStringLiteral("解析响应JSON失败"));
            co_return out;
        }
        // A refused reply returns before the code and id are read.
        if (out.refused)
            co_return out;
        const QJsonValue code = json->value(QStringLiteral("code"));
        const QString message = valueText(json->value(QStringLiteral("message")));
        const bool codeZero = isCode(code, 0);
        // Only logs: with code 0 and a non-empty message the id below is still taken.
        if (!codeZero || !message.isEmpty()) {
            AppLogger::error(QStringLiteral("占卜请求失败，但不是积分不足: ") + message + QStringLiteral("，错误码: ") +
                             (code.isUndefined() ? QStringLiteral("-1") : valueText(code)));
        }
        // A missing or non-object "data" gives an empty object, so the id is undefined and no
        // request id is set.
        const QJsonValue id = json->value(QStringLiteral("data")).toObject().value(QStringLiteral("request_id"));
        if (codeZero && id.isString() && !id.toString().isEmpty())
            out.requestId = id.toString();
        co_return out;
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("请求占卜分析出错"), errorText(e));
    }
    co_return out;
}

Timing::Ms DivinationSubmissionService::_pauseAfter(int &errorCount)
{
    // Below errorsBeforeBackoff the normal interval is kept; at or above it the long pause is used
    // and the count halved, so 5 becomes 2 and fewer errors reach backoff again.
    if (errorCount < errorsBeforeBackoff)
        return Timing::questionPollInterval;
    errorCount /= 2;
    return Timing::questionPollBackoff;
}

QCoro::Task<std::optional<QString>> DivinationSubmissionService::pollDivinationResult(QString requestId, QString token,
                                                                                      QObject *owner)
{
    // The marker text stands for a credit refusal, which the handler compares against.
    const auto noCredits = [] { return std::optional<QString>(CreditRules::marker); };
    try {
        HttpRequest request;
        // The id is the server's; encoded, it stays one path segment.
        request.url = QUrl(ApiService::url(QStringLiteral("/ai/status/")).toString() +
                           QString::fromLatin1(QUrl::toPercentEncoding(requestId)));
        request.headers = jsonHeaders(token);
        // Clamped to at least 1 ms, so scaling never yields a zero or negative limit.
        request.timeout = std::max(Timing::scaled(Timing::questionPollRequestLimit), Timing::Ms{1});

        int errors = 0;
        // At most pollAttempts requests, with a pause between them but none after the last.
        for (int attempt = 1; attempt <= pollAttempts; ++attempt) {
            try {
                const HttpReply reply = co_await ApiService::instance().send(request, owner);
                // Checked before the status code, so a refusal ends polling whatever the status.
                if (CreditRules::isRefusal(reply, CreditRules::Endpoint::charged))
                    co_return noCredits();
                if (reply.statusCode == 200) {
                    const std::optional<QJsonObject> json = reply.jsonObject();
                    if (!json) {
                        AppLogger::error(QStringLiteral("解析响应JSON失败"));
                        // An unparsable 200 sets the count to one instead of adding to it.
                        errors = 1;
                    } else {
                        const QJsonValue data = json->value(QStringLiteral("data"));
                        if (json->value(QStringLiteral("status")).toBool() && data.isObject()) {
                            const QJsonObject d = data.toObject();
                            const QString state = d.value(QStringLiteral("status")).toString();
                            const QJsonValue content = d.value(QStringLiteral("content"));
                            // Only a completed state with string content ends polling with an
                            // answer; refusal wording in that content gives the marker instead.
                            if (state == QLatin1String("completed") && content.isString()) {
                                if (CreditRules::isRefusalText(content.toString()))
                                    co_return noCredits();
                                co_return std::optional<QString>(content.toString());
                            }
                            // A failed state ends polling at once with none, without further
                            // attempts.
                            if (state == QLatin1String("failed")) {
                                const QJsonValue why = d.value(QStringLiteral("message"));
                                AppLogger::error(QStringLiteral("占卜分析失败: ") +
                                                 (why.isString() ? why.toString() : QStringLiteral("未知错误")));
                                co_return std::nullopt;
                            }
                            // Any other state counts as a good reply and clears the error count.
                            errors = 0;
                        } else {
                            AppLogger::error(QStringLiteral("响应数据格式异常: ") + reply.decodedText());
                            // A 200 whose status is false or whose data is no object is logged and
                            // also clears the count.
                            errors = 0;
                        }
                    }
                } else {
                    ++errors;
                    AppLogger::error(QStringLiteral("轮询请求返回非200状态码: ") + QString::number(reply.statusCode));
                }
            } catch (const OwnerGone &) {
                throw;
            } catch (const RequestTimeout &) {
                AppLogger::error(QStringLiteral("单次轮询请求超时"));
                ++errors;
            } catch (const std::exception &e) {
                AppLogger::error(QStringLiteral("轮询请求异常"), errorText(e));
                ++errors;
            }
            if (attempt < pollAttempts)
                co_await Timing::delay(_pauseAfter(errors), owner);
        }
        // Every attempt passed without a completed or failed state.
        AppLogger::error(QStringLiteral("轮询占卜分析结果超时，已尝试 %1 次").arg(pollAttempts));
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("轮询占卜分析结果出错"), errorText(e));
    }
    // None both for exhausted attempts and for a std::exception caught outside the loop.
    co_return std::nullopt;
}
