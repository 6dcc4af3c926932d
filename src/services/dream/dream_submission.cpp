/*
 * Runs one paid dream request in two server calls. The first call asks for the chart; its reply
 * must carry code 0 and data. The second call sends the dream together with fields copied from
 * that chart and returns a task identifier. The task is recorded as pending before submitted is
 * emitted. Any failure ends up in a single exception_ptr and becomes answerLost or failed, and
 * creditsChanged is emitted on every path. Each network call and each wait is given this object as
 * owner.
 */
#include "services/dream/dream_submission.h"

#include "services/api/api_service.h"
#include "services/dream/pending_dream_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/error_formatter.h"
#include "utils/owned_call.h"
#include "utils/session_events.h"
#include "utils/timing.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The order sets priority: the first key present and not null is the one used.
const QStringList kTaskKeys{QStringLiteral("request_id"), QStringLiteral("id"), QStringLiteral("task_id"),
                            QStringLiteral("requestId"), QStringLiteral("taskId")};
// Chart fields that are copied into the dream request when the chart data has them.
const QStringList kChartFields{QStringLiteral("solar_date"), QStringLiteral("lunar_date"),
                               QStringLiteral("eight_characters"), QStringLiteral("wuxing"),
                               QStringLiteral("zodiac")};

// A JSON value as text: numbers without a trailing ".0", objects as compact JSON.
QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

// QJsonObject::value gives Undefined for a missing key, so this also covers keys that are not
// there.
bool isNullish(const QJsonValue &v) { return v.isNull() || v.isUndefined(); }

QString messageOf(const QJsonObject &reply)
{
    const QJsonValue message = reply.value(QStringLiteral("message"));
    // A message that is a number or object is still turned into text; only a null or missing one
    // gets the fixed text.
    return isNullish(message) ? QStringLiteral("未知错误") : valueText(message);
}

} // namespace

DreamSubmission::DreamSubmission(Request request, QObject *parent) : QObject(parent), m_request(std::move(request)) {}

QString DreamSubmission::chartId(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // Only a chart answered as an object has an identifier, in it or beside it.
    if (!data.isObject())
        return {};
    // The search order runs from the chart object's id and bazi_id to the reply's own id and
    // bazi_id. For example, data {"bazi_id":7} with a top-level "id":"x" gives "7". A value that
    // is present but an empty string stops the search and gives an empty result.
    const QList<QJsonValue> candidates{data.toObject().value(QStringLiteral("id")),
                                       data.toObject().value(QStringLiteral("bazi_id")),
                                       reply.value(QStringLiteral("id")), reply.value(QStringLiteral("bazi_id"))};
    for (const QJsonValue &v : candidates)
        if (!isNullish(v))
            return valueText(v);
    return {};
}

QString DreamSubmission::taskId(const QJsonObject &reply)
{
    // Returns the text of the first key in kTaskKeys order that is neither null nor missing.
    const auto firstOf = [](const QJsonObject &source) {
        for (const QString &key : kTaskKeys)
            if (!isNullish(source.value(key)))
                return valueText(source.value(key));
        return QString();
    };
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // An object without a usable key, or whose first key gives empty text, falls through to the
    // top level. For example, {"data":{},"task_id":5} gives "5".
    if (data.isObject()) {
        if (const QString id = firstOf(data.toObject()); !id.isEmpty())
            return id;
    } else if (data.isString()) {
        // A string data is the identifier itself, even when empty. Arrays, numbers or missing data
        // are looked up at the top level.
        return data.toString();
    }
    return firstOf(reply);
}

QCoro::Task<> DreamSubmission::run()
{
    // The failure is kept and handled after the try block, so the signal that reports it is
    // emitted from outside any catch.
    std::exception_ptr failure;
    try {
        const QJsonObject chart = co_await requestChart();
        const QJsonValue code = chart.value(QStringLiteral("code"));
        // The code must be a JSON number equal to 0; a string "0" or a missing code counts as a
        // failure.
        if (!code.isDouble() || code.toDouble() != 0)
            throw GeneralError(QStringLiteral("八字分析失败: ") + messageOf(chart));
        if (isNullish(chart.value(QStringLiteral("data"))))
            throw GeneralError(QStringLiteral("八字分析失败: 未收到有效数据"));

        QString task;
        try {
            task = co_await submitDream(chart);
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("解梦API调用失败: ") + errorText(e));
            // Rethrown to the outer catch, which logs it a second time with the general prefix and
            // reports it.
            throw;
        }
        // Kept before anyone is told, so a page closing now cannot lose it.
        PendingDreamService().add(PendingDream{.taskId = task,
                                               .userName = m_request.name,
                                               .dreamContent = m_request.dream,
                                               .gender = m_request.gender,
                                               .birthDate = m_request.birthDate,
                                               .submittedAt = AppContext::now()});
        Q_EMIT submitted(task);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("解梦分析失败: ") + errorText(e));
        failure = std::current_exception();
    }
    if (failure) {
        // No complete answer: the server may have charged, so the user checks the
        // balance (refreshed below) before asking again.
        if (ErrorClassifier::answerMayBeLost(failure))
            Q_EMIT answerLost();
        else
            Q_EMIT failed(ErrorFormatter::formatError(failure, true));
    }
    // Whatever came of it, the chart or the dream may have been charged. (At logout the
    // session's end has left by OwnerGone and nothing is refreshed.)
    Q_EMIT SessionEvents::instance().creditsChanged();
}

QCoro::Task<QJsonObject> DreamSubmission::requestChart()
{
    // The loop ends only by co_return or by a rethrow. With maxAttempts 2: a first unreachable
    // failure waits and tries again, and a second failure is rethrown because attempt is then 2.
    for (int attempt = 1;; ++attempt) {
        try {
            co_return co_await ApiService::instance().analyzeBazi(m_request.chart, this);
        } catch (const std::exception &e) {
            if (!sendAgain(e, attempt))
                throw;
        }
        // The wait only follows a failed attempt that sendAgain allowed.
        co_await Timing::delay(Timing::dreamResendWait, this);
    }
}

bool DreamSubmission::sendAgain(const std::exception &error, int attempt)
{
    // Only a request that found no server at all: one that may have arrived may have
    // been charged, and sending it again would charge twice.
    if (attempt >= maxAttempts || errorKind(error) != ErrorKind::Unreachable)
        return false;
    // The log shows the attempt count, for example "1/2".
    AppLogger::warning(QStringLiteral("解梦请求未连接到服务器，稍后重发 (尝试 %1/%2)").arg(attempt).arg(maxAttempts),
                       errorText(error));
    return true;
}

QCoro::Task<QString> DreamSubmission::submitDream(QJsonObject chart)
{
    // Read from the chart reply before parameters are built; when it is empty, no bazi_id is sent.
    const QString chartIdentifier = chartId(chart);
    QJsonObject parameters{{QStringLiteral("question"), m_request.dream},
                           {QStringLiteral("name"), m_request.name},
                           {QStringLiteral("language"), m_request.language},
                           {QStringLiteral("gender"), m_request.gender}};
    // Data that is not an object reads as an empty object, so no chart fields are copied.
    const QJsonObject fields = chart.value(QStringLiteral("data")).toObject();
    for (const QString &field : kChartFields)
        if (!isNullish(fields.value(field)))
            parameters.insert(field, valueText(fields.value(field)));
    if (!chartIdentifier.isEmpty())
        parameters.insert(QStringLiteral("bazi_id"), chartIdentifier);
    // The dream itself stays out of the log.
    AppLogger::info(QStringLiteral("提交解梦请求，梦境长度: %1").arg(m_request.dream.size()));
    QJsonObject reply;
    // Same resend rule as the chart request; reply is assigned only by a successful call.
    for (int attempt = 1;; ++attempt) {
        try {
            reply = co_await ApiService::instance().analyzeDream(m_request.dream, parameters, this);
            break;
        } catch (const std::exception &e) {
            if (!sendAgain(e, attempt))
                throw;
        }
        co_await Timing::delay(Timing::dreamResendWait, this);
    }
    // A "code", when present, decides alone and must be the number 0. Without one, "status" must
    // be exactly true. A reply with neither is a failure. For example, {"status":true,"data":"t1"}
    // passes and gives task "t1".
    bool ok = false;
    if (reply.contains(QStringLiteral("code"))) {
        const QJsonValue c = reply.value(QStringLiteral("code"));
        ok = c.isDouble() && c.toDouble() == 0;
    } else if (reply.contains(QStringLiteral("status"))) {
        ok = reply.value(QStringLiteral("status")) == QJsonValue(true);
    }
    if (!ok)
        throw GeneralError(QStringLiteral("解梦请求失败: ") + messageOf(reply));
    QString task = taskId(reply);
    if (task.isEmpty())
        throw GeneralError(QStringLiteral("无法获取解梦任务ID"));
    co_return task;
}
