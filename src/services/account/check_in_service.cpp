/*
 * Calls the check-in endpoints: a POST that checks in, and two GETs that read the status and the
 * settings. Each request carries only the token header and a scaled timeout. A reply counts as a
 * success only when it is a JSON object with HTTP 200 and code 0. Each failure becomes a
 * GeneralError whose kind tells a timeout, a 401 refusal and other refusals apart, and an outer
 * catch adds a prefix to the message while keeping its kind. The two reads share readCall and
 * differ only in how they turn the reply into a result.
 */
#include "services/account/check_in_service.h"

#include "services/api/api_exception.h"
#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/timing.h"

#include <QJsonDocument>

namespace {

// The log and error texts of one read call.
struct ReadTexts
{
    QString failed; // default message, also the log prefix before ": "
    QString timedOut;
    QString exception;
    QString wrapped; // prefix of the error raised to the caller
};

const ReadTexts kStatusTexts{QStringLiteral("获取签到状态失败"), QStringLiteral("获取签到状态请求超时"),
                             QStringLiteral("获取签到状态异常"), QStringLiteral("获取签到状态请求失败: ")};
const ReadTexts kSettingsTexts{QStringLiteral("获取签到设置失败"), QStringLiteral("获取签到设置请求超时"),
                               QStringLiteral("获取签到设置异常"), QStringLiteral("获取签到设置请求失败: ")};

// The body defaults to empty for the GET reads. A limit scaled down to zero is raised to 1 ms by
// the max below, so the request still times out.
HttpRequest checkInRequest(const QByteArray &method, const QUrl &url, const QString &token,
                           QByteArray body = {})
{
    // A scale of zero must not turn the limit off (0 means none to the network layer).
    const auto limit = std::max(Timing::scaled(Timing::checkInRequestTimeout), Timing::Ms{1});
    return HttpRequest{.method = method,
                       .url = url,
                       .headers = ApiService::tokenOnlyHeaders(token),
                       .body = std::move(body),
                       .timeout = limit};
}

// The reply's JSON object; a body that is not one is a failure of its own.
QJsonObject envelope(const HttpReply &reply)
{
    // Text that does not parse gives a null document, so an HTML error page sent with a 502 ends
    // as "reply is not a JSON object (HTTP 502)".
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        throw FormatError(QStringLiteral("reply is not a JSON object (HTTP %1)").arg(reply.statusCode));
    return doc.object();
}

bool codeIs(const QJsonObject &body, qint64 code)
{
    return CheckInJson::wholeNumber(body.value(QStringLiteral("code"))) == code;
}

bool succeeded(const HttpReply &reply, const QJsonObject &body)
{
    // Both must hold: HTTP 200 with code 403 fails, and so does HTTP 500 with code 0.
    return reply.statusCode == 200 && codeIs(body, 0);
}

// A well-formed answer that says no: the server did not do it.
ErrorKind refusalKind(const HttpReply &reply)
{
    // This is only reached after the body parsed, so a 200 whose code is not 0 counts as Rejected.
    return reply.statusCode == 401 ? ErrorKind::Unauthorized : ErrorKind::Rejected;
}

QString messageOr(const QJsonObject &body, const QString &fallback)
{
    const QJsonValue message = body.value(QStringLiteral("message"));
    // A missing message, or one that is not a string (a number, say), yields the fallback.
    return message.isString() ? message.toString() : fallback;
}

// The raw text of the reply's "data" member, which must be an object.
QByteArray dataText(const HttpReply &reply, const QJsonObject &body)
{
    // The object check runs on the parsed body, but the bytes returned come from
    // CheckInJson::members over the original reply text; when members lists "data" more than once,
    // the last one wins.
    if (!body.value(QStringLiteral("data")).isObject())
        throw FormatError(QStringLiteral("\"data\" is not an object"));
    QByteArray text;
    for (const auto &[key, raw] : CheckInJson::members(reply.body)) {
        if (key == QLatin1String("data"))
            text = raw;
    }
    return text;
}

template <typename T, typename Convert>
QCoro::Task<T> readCall(HttpRequest request, ReadTexts texts, Convert convert)
{
    // Everything thrown inside lands in the outer catch. That includes the GeneralError raised for
    // a timeout or a refusal, and any FormatError from envelope or convert. The catch logs it
    // again and rethrows it with the wrapped prefix and the kind that errorKind reads from it, so
    // a timeout reaches the caller as the wrapped prefix plus the timed-out text.
    try {
        HttpReply reply;
        try {
            reply = co_await ApiService::instance().send(std::move(request));
        } catch (const RequestTimeout &) {
            AppLogger::error(texts.timedOut);
            throw GeneralError(texts.timedOut, ErrorKind::Timeout);
        }
        const QJsonObject body = envelope(reply);
        if (!succeeded(reply, body)) {
            const QString message = messageOr(body, texts.failed);
            AppLogger::error(texts.failed + QStringLiteral(": ") + message);
            throw GeneralError(message, refusalKind(reply));
        }
        // convert runs inside the try, so its errors get the same wrapping.
        co_return convert(reply, body);
    } catch (const std::exception &e) {
        AppLogger::error(texts.exception, errorText(e));
        throw GeneralError(texts.wrapped + errorText(e), errorKind(e));
    }
}

} // namespace

// The instance is created on first use and shared afterwards.
CheckInService &CheckInService::instance()
{
    static CheckInService service;
    return service;
}

QCoro::Task<QJsonObject> CheckInService::checkIn(QString token, QString language)
{
    // Here the language goes in the JSON body; the reads send it in the query instead.
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("language"), language}}).toJson(QJsonDocument::Compact);
    HttpRequest request =
        checkInRequest("POST", ApiService::url(QStringLiteral("/check-in")), token, payload);
    try {
        HttpReply reply;
        try {
            reply = co_await ApiService::instance().send(std::move(request));
        } catch (const RequestTimeout &) {
            AppLogger::error(QStringLiteral("签到请求超时"));
            throw GeneralError(QStringLiteral("签到请求超时"), ErrorKind::Timeout);
        }
        const QJsonObject body = envelope(reply);
        if (succeeded(reply, body)) {
            const QJsonValue data = body.value(QStringLiteral("data"));
            if (!data.isObject())
                throw FormatError(QStringLiteral("\"data\" is not an object"));
            co_return data.toObject();
        }
        // The 403 is the body's code, not the HTTP status. A match raises alreadyCheckedIn bare,
        // and the catch below lets it through.
        if (codeIs(body, 403) && messageOr(body, {}).contains(QStringLiteral("今日已签到")))
            throw GeneralError(alreadyCheckedIn);
        const QString message = messageOr(body, QStringLiteral("签到失败"));
        AppLogger::error(QStringLiteral("签到失败: ") + message);
        throw GeneralError(message, refusalKind(reply));
    } catch (const std::exception &e) {
        const QString cause = errorText(e);
        // Any error whose text contains alreadyCheckedIn is rethrown as it is, with no prefix, no
        // log line and no new kind.
        if (cause.contains(alreadyCheckedIn))
            throw;
        AppLogger::error(QStringLiteral("签到异常"), cause);
        // The kind goes along: a reply lost on the way is not a refusal.
        throw GeneralError(QStringLiteral("签到请求失败: ") + cause, errorKind(e));
    }
}

QCoro::Task<CheckInStatus> CheckInService::getCheckInStatus(QString token, QString language)
{
    HttpRequest request = checkInRequest(
        "GET", ApiService::url(QStringLiteral("/check-in/status"), {{QStringLiteral("language"), language}}),
        token);
    // T is named explicitly; Convert is deduced from the lambda.
    co_return co_await readCall<CheckInStatus>(
        std::move(request), kStatusTexts, [](const HttpReply &, const QJsonObject &body) {
            const QJsonValue data = body.value(QStringLiteral("data"));
            if (!data.isObject())
                throw FormatError(QStringLiteral("\"data\" is not an object"));
            return CheckInStatus::fromJson(data.toObject());
        });
}

QCoro::Task<CheckInSettings> CheckInService::getCheckInSettings(QString token, QString language)
{
    HttpRequest request = checkInRequest(
        "GET",
        ApiService::url(QStringLiteral("/check-in/settings"), {{QStringLiteral("language"), language}}),
        token);
    co_return co_await readCall<CheckInSettings>(std::move(request), kSettingsTexts,
                                                 [](const HttpReply &reply, const QJsonObject &body) {
                                                     // Settings are built from the raw text of "data",
                                                     // while the status is built from the parsed object.
                                                     return CheckInSettings::fromJson(dataText(reply, body));
                                                 });
}
