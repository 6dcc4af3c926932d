/*
 * Serves AI requests as stored tasks. submit validates the body, writes the reply text and product
 * picks at once, charges credits, and stores an AiTask with the times it becomes ready. status and
 * recommendations read the task back and compare those times with the clock, so a result only
 * appears once its time has passed. A failed task gets its charge and any follow-up back when
 * status first reports the failure. productPage renders one catalogue product as HTML.
 */
#include "ai/ai_routes.h"

#include "accounts/credit_ledger.h"
#include "ai/ai_task_store.h"
#include "ai/analysis_writer.h"
#include "ai/product_catalogue.h"
#include "bazi/chart_store.h"
#include "core/database.h"
#include "core/processing_times.h"
#include "core/public_address.h"
#include "core/random_token.h"
#include "core/server_clock.h"
#include "http/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The chart fields accepted in a submit body, each checked as optional text of up to 500
// characters.
const QStringList kChartFields{QStringLiteral("name"),       QStringLiteral("userInfo"),
                               QStringLiteral("solar_date"), QStringLiteral("lunar_date"),
                               QStringLiteral("gender"),     QStringLiteral("wuxing"),
                               QStringLiteral("zodiac")};

ApiReply notFound(Lang lang)
{
    return ApiReply::fail(
        404, Language::pick(lang, QStringLiteral("请求不存在"), QStringLiteral("Request not found")));
}

// "1" or 1 -> 1; anything else -> 0.
int promptType(const QJsonValue &v)
{
    // A number is formatted first, so 1 and 1.0 give "1" while 1.5 gives "1.5". Text is trimmed,
    // so " 2 " gives 2. Anything else, 3 included, gives 0.
    const QString text = v.isDouble() ? QString::number(v.toDouble()) : v.toString().trimmed();
    return text == QLatin1String("1") ? 1 : text == QLatin1String("2") ? 2 : 0;
}

} // namespace

AiRoutes::AiRoutes(Deps deps) : m(std::move(deps)) {}

void AiRoutes::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/api/ai/submit"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return submit(r, c); });
    router.add("GET", QStringLiteral("/api/ai/status/{id}"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return status(r, c); });
    router.add("GET", QStringLiteral("/api/bazi/recommend-items/by-request/{id}"), Access::Identified,
               [this](const ApiRequest &r, const RequestContext &c) { return recommendations(r, c); });
    router.add("GET", QStringLiteral("/api/product/{id}"), Access::Open,
               [this](const ApiRequest &r, const RequestContext &c) { return productPage(r, c); });
}

// All fields are read first. prompt_type 0 is refused before the field errors are reported.
// question is required only for type 2, and userInfo only for type 1.
ApiReply AiRoutes::submit(const ApiRequest &request, const RequestContext &context)
{
    const Lang lang = context.language;
    const JsonBody body = JsonBody::parse(request, lang);
    if (body.error)
        return *body.error;
    FieldReader fields(body.object, lang);
    const int type = promptType(body.object.value(QStringLiteral("prompt_type")));
    const QString question = type == 2 ? fields.requiredString(QStringLiteral("question"), 2000)
                                       : fields.optionalString(QStringLiteral("question"), 2000);
    for (const QString &key : kChartFields)
        fields.optionalString(key, 500);
    if (type == 1)
        fields.requiredString(QStringLiteral("userInfo"), 500);
    fields.optionalString(QStringLiteral("language"), 10);
    if (type == 0)
        return ApiReply::fail(422, Language::pick(lang, QStringLiteral("prompt_type 必须是 \"1\" 或 \"2\""),
                                                  QStringLiteral("prompt_type must be \"1\" or \"2\"")));
    if (!fields.ok())
        return fields.error();

    const ChartReading chart = ChartReading::fromFields(body.object);
    AiTask task;
    task.id = QStringLiteral("ai_") + RandomToken::hex(16);
    task.userId = context.userId;
    task.promptType = type;
    task.language = Language::code(lang);
    task.createdMs = m.clock.nowMs();
    // Type 1 waits the chart analysis delay and type 2 the question delay. Recommendations have
    // their own delay from the same start.
    task.readyMs = task.createdMs + (type == 1 ? m.times.chartAnalysisMs : m.times.questionMs);
    task.productsMs = task.createdMs + m.times.recommendationMs;
    task.content = type == 1 ? AnalysisWriter::chartAnalysis(chart, lang)
                             : AnalysisWriter::answer(question, chart, lang);
    QJsonArray ids;
    for (int id : ProductCatalogue::pickFor(chart.favourable))
        ids.append(id);
    // The favourable element and product ids are kept as compact JSON text, which recommendations
    // parses back.
    task.products = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("element"), chart.favourable},
                                                                {QStringLiteral("ids"), ids}})
                                          .toJson(QJsonDocument::Compact));

    // Follow-up lookup, charge and insert share one transaction, and the early returns below never
    // commit it.
    Transaction tx(m.db);
    if (type == 1)
        task.chartId = m.charts.takeFollowUp(context.userId, chart.eightCharacters, chart.name);
    // A chart follow-up found by takeFollowUp costs nothing. Otherwise type 1 costs chartCost (10)
    // and type 2 costs questionCost (1).
    task.cost = task.chartId ? 0 : type == 1 ? CreditLedger::chartCost : CreditLedger::questionCost;
    if (!m.credits.charge(context.userId, task.cost))
        return CreditLedger::insufficient(lang);
    // While failNextAnalyses is above 0, each new task is marked failed and the count drops by
    // one.
    if (m.times.failNextAnalyses > 0) {
        task.failed = true;
        --m.times.failNextAnalyses;
    }
    if (!m.tasks.add(task) || !tx.commit())
        return ApiReply::fail(500, QStringLiteral("Could not store the request"));
    // The reply carries the balance after the charge, or 0 if it cannot be read.
    return ApiReply::ok(
        QJsonObject{{QStringLiteral("request_id"), task.id},
                    {QStringLiteral("status"), QStringLiteral("processing")},
                    {QStringLiteral("integral"), m.credits.balance(context.userId).value_or(0)}});
}

ApiReply AiRoutes::status(const ApiRequest &request, const RequestContext &context)
{
    const std::optional<AiTask> task = m.tasks.byId(request.param(QStringLiteral("id")));
    // A missing task and another user's task give the same 404. Messages below use the language
    // stored with the task.
    if (!task || task->userId != context.userId)
        return notFound(context.language);
    const Lang lang = Language::fromCode(task->language);
    const qint64 now = m.clock.nowMs();
    QJsonObject data{{QStringLiteral("request_id"), task->id}};
    if (now < task->readyMs) {
        // Progress is the share of the wait elapsed, held at 99 until readyMs: created at 0, ready
        // at 10000 and polled at 2500 gives 25. The span is at least 1, so a zero wait cannot
        // divide by zero.
        const qint64 span = std::max<qint64>(1, task->readyMs - task->createdMs);
        data.insert(QStringLiteral("status"), QStringLiteral("processing"));
        data.insert(QStringLiteral("progress"),
                    int(std::clamp<qint64>((now - task->createdMs) * 100 / span, 0, 99)));
        return ApiReply::ok(data, QStringLiteral("processing"));
    }
    if (task->failed) {
        // The charge goes back the first time the failure is reported.
        Transaction tx(m.db);
        // Crediting and restoring the follow-up run only when markRefunded returns true, inside
        // the same transaction as the mark.
        if (m.tasks.markRefunded(task->id)) {
            m.credits.credit(task->userId, task->cost);
            if (task->chartId)
                m.charts.restoreFollowUp(*task->chartId);
        }
        tx.commit();
        data.insert(QStringLiteral("status"), QStringLiteral("failed"));
        data.insert(
            QStringLiteral("message"),
            Language::pick(lang, QStringLiteral("分析未能完成，费用已退回"),
                           QStringLiteral("The analysis could not be completed; the charge was returned")));
        return ApiReply::ok(data, QStringLiteral("failed"));
    }
    data.insert(QStringLiteral("status"), QStringLiteral("completed"));
    data.insert(QStringLiteral("content"), task->content);
    return ApiReply::ok(data);
}

ApiReply AiRoutes::recommendations(const ApiRequest &request, const RequestContext &context) const
{
    const std::optional<AiTask> task = m.tasks.byId(request.param(QStringLiteral("id")));
    // Without a session the random request id is the only key, as in a link.
    if (!task || (context.userId != 0 && task->userId != context.userId))
        return notFound(context.language);
    // Still preparing: HTTP 200 with code 202 in the body and null data.
    if (m.clock.nowMs() < task->productsMs) {
        return ApiReply::json(200, QJsonObject{{QStringLiteral("status"), true},
                                               {QStringLiteral("code"), 202},
                                               {QStringLiteral("message"),
                                                QStringLiteral("Recommendations are being prepared")},
                                               {QStringLiteral("data"), QJsonValue::Null}});
    }
    bool ok = false;
    // limit falls back to 8 when it is missing, not a number, or below 1, and is capped at 20:
    // "abc" and "0" give 8, while "50" gives 20.
    int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1)
        limit = 8;
    limit = std::min(limit, 20);
    const QJsonObject stored = QJsonDocument::fromJson(task->products.toUtf8()).object();
    QList<int> ids;
    for (const QJsonValue &v : stored.value(QStringLiteral("ids")).toArray())
        ids.append(v.toInt());
    const int element = stored.value(QStringLiteral("element")).toInt();
    const Lang lang = context.language;
    return ApiReply::ok(QJsonObject{
        {QStringLiteral("request_id"), task->id},
        {QStringLiteral("feature_text"), ProductCatalogue::featureText(element, lang)},
        {QStringLiteral("products"),
         ProductCatalogue::toJson(ids, limit, lang, m.productImages ? m.productImages() : QStringList(),
                                  m.address.base)},
    });
}

// Open route. An id that is not a number becomes 0 through toInt. The image URL is the base
// address plus the chosen image, or empty when there is no image list.
ApiReply AiRoutes::productPage(const ApiRequest &request, const RequestContext &context) const
{
    const std::optional<ProductCatalogue::Product> product =
        ProductCatalogue::byId(request.param(QStringLiteral("id")).toInt());
    if (!product)
        return ApiReply::fail(404, QStringLiteral("Product not found"));
    const QStringList images = m.productImages ? m.productImages() : QStringList();
    const QString image = images.isEmpty() ? QString() : m.address.base + ProductCatalogue::imageFor(product->id, images);
    return ApiReply::text(200, ProductCatalogue::productPage(*product, context.language, image),
                          "text/html; charset=utf-8");
}
