/*
 * Serves the dream endpoints. analyse validates the request, writes the interpretation at once,
 * charges credits and stores a task whose readyMs lies dreamMs ahead on the business clock. status
 * hides that finished text behind a progress figure until readyMs. Charging, claiming an optional
 * follow-up chart and the insert share one Transaction, so an early return rolls all of them back.
 * A task flagged failed is reported as an error once it is ready, and markRefunded ensures its
 * refund is paid at most once.
 */
#include "dream/dream_routes.h"

#include "accounts/credit_ledger.h"
#include "ai/chart_reading.h"
#include "bazi/chart_store.h"
#include "core/database.h"
#include "core/processing_times.h"
#include "core/random_token.h"
#include "core/server_clock.h"
#include "dream/dream_task_store.h"
#include "dream/dream_writer.h"
#include "http/json_body.h"

namespace {

const QStringList kChartFields{
    QStringLiteral("name"),       QStringLiteral("gender"),           QStringLiteral("solar_date"),
    QStringLiteral("lunar_date"), QStringLiteral("eight_characters"), QStringLiteral("wuxing"),
    QStringLiteral("zodiac")};

// "bazi_id" arrives as a number or as its text.
std::optional<qint64> chartIdOf(const QJsonValue &v)
{
    // A number is truncated and a text is parsed; zero, negative, unparsable and other JSON types
    // give nullopt.
    qint64 id = 0;
    if (v.isDouble())
        id = qint64(v.toDouble());
    else if (v.isString())
        id = v.toString().trimmed().toLongLong();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

DreamRoutes::DreamRoutes(Deps deps) : m(std::move(deps)) {}

void DreamRoutes::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/api/dream/analyze"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return analyse(r, c); });
    router.add("GET", QStringLiteral("/api/dream/status/{id}"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return status(r, c); });
}

ApiReply DreamRoutes::analyse(const ApiRequest &request, const RequestContext &context)
{
    const Lang lang = context.language;
    const JsonBody body = JsonBody::parse(request, lang);
    if (body.error)
        return *body.error;
    FieldReader fields(body.object, lang);
    const QString dream = fields.requiredString(QStringLiteral("question"), 4000);
    // Chart fields are only length-checked here; ChartReading::fromFields reads their values.
    for (const QString &key : kChartFields)
        fields.optionalString(key, 500);
    fields.optionalString(QStringLiteral("language"), 10);
    if (!fields.ok())
        return fields.error();

    DreamTask task;
    task.id = QStringLiteral("dream_") + RandomToken::hex(16);
    task.userId = context.userId;
    task.createdMs = m.clock.nowMs();
    task.readyMs = task.createdMs + m.times.dreamMs;
    task.language = Language::code(lang);
    task.content = DreamWriter::interpret(dream, ChartReading::fromFields(body.object), lang);

    // The destructor rolls back on every return below that comes before a successful commit. This
    // also undoes the takeFollowUp change when the charge is refused.
    Transaction tx(m.db);
    // A chart made for this dream already paid for it.
    if (auto chartId = chartIdOf(body.object.value(QStringLiteral("bazi_id"))))
        task.chartId = m.charts.takeFollowUp(context.userId, *chartId);
    // The cost is zero only when a chart id was taken for this dream; otherwise it is dreamCost.
    task.cost = task.chartId ? 0 : CreditLedger::dreamCost;
    if (!m.credits.charge(context.userId, task.cost))
        return CreditLedger::insufficient(lang);
    // Failure is decided at submission, after a successful charge, so a refused request does not
    // use up a forced failure.
    if (m.times.failNextDreams > 0) {
        task.failed = true;
        --m.times.failNextDreams;
    }
    if (!m.tasks.add(task) || !tx.commit())
        return ApiReply::fail(500, QStringLiteral("Could not store the dream"));
    // task_id and request_id carry the same id.
    return ApiReply::ok(QJsonObject{{QStringLiteral("task_id"), task.id},
                                    {QStringLiteral("request_id"), task.id},
                                    {QStringLiteral("status"), QStringLiteral("processing")}});
}

ApiReply DreamRoutes::status(const ApiRequest &request, const RequestContext &context)
{
    const QString id = request.param(QStringLiteral("id"));
    const std::optional<DreamTask> task = m.tasks.byId(id);
    // The poll carries no language of its own; a known task answers in the one it was asked in.
    const Lang lang =
        task && task->userId == context.userId ? Language::fromCode(task->language) : context.language;
    QJsonObject data{{QStringLiteral("task_id"), id}};
    // Another user's task gets the same answer as a missing one.
    if (!task || task->userId != context.userId) {
        // A task status, not an HTTP error: the result page stops polling on it.
        data.insert(QStringLiteral("status"), QStringLiteral("not_found"));
        data.insert(QStringLiteral("error"), Language::pick(lang, QStringLiteral("解梦任务不存在"),
                                                            QStringLiteral("Dream task not found")));
        return ApiReply::ok(data, QStringLiteral("not_found"));
    }
    const qint64 now = m.clock.nowMs();
    if (now < task->readyMs) {
        // Progress is the elapsed share, kept within 1..99; e.g. created 0, ready 15000 and now
        // 7500 give 50. span is at least 1, so a zero span cannot divide by zero.
        const qint64 span = std::max<qint64>(1, task->readyMs - task->createdMs);
        data.insert(QStringLiteral("status"), QStringLiteral("processing"));
        data.insert(QStringLiteral("progress"),
                    int(std::clamp<qint64>((now - task->createdMs) * 100 / span, 1, 99)));
        return ApiReply::ok(data, QStringLiteral("processing"));
    }
    if (task->failed) {
        Transaction tx(m.db);
        // A chart made for this dream was bought for it alone (the app makes a new one
        // for every dream): its price goes back too, or "returned" would not be true.
        if (m.tasks.markRefunded(task->id))
            m.credits.credit(task->userId, task->chartId ? CreditLedger::chartCost : task->cost);
        tx.commit();
        data.insert(QStringLiteral("status"), QStringLiteral("error"));
        data.insert(QStringLiteral("error"),
                    Language::pick(lang, QStringLiteral("解梦未能完成，费用已退回"),
                                   QStringLiteral("The interpretation could not be completed; "
                                                  "the charge was returned")));
        return ApiReply::ok(data, QStringLiteral("error"));
    }
    data.insert(QStringLiteral("status"), QStringLiteral("completed"));
    data.insert(QStringLiteral("progress"), 100);
    data.insert(QStringLiteral("content"), task->content);
    return ApiReply::ok(data);
}
