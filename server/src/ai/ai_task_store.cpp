/*
 * Stores AI tasks as rows of ai_requests through Database::run with positional parameters, reads
 * one back by id and sets its refunded flag. add writes every field except refunded, which byId
 * reads back as the thirteenth column. A missing chartId is written as SQL NULL and read back as
 * an empty optional.
 */
#include "ai/ai_task_store.h"

#include "core/database.h"

#include <QSqlQuery>

AiTaskStore::AiTaskStore(Database &db) : m_db(db) {}

bool AiTaskStore::add(const AiTask &t)
{
    QSqlQuery q = m_db.run(
        QStringLiteral(
            "INSERT INTO ai_requests(id, user_id, prompt_type, language, created_ms, ready_ms, products_ms, "
            "failed, content, products, cost, chart_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {t.id, t.userId, t.promptType, t.language, t.createdMs, t.readyMs, t.productsMs, t.failed, t.content,
         t.products, t.cost, t.chartId ? QVariant(*t.chartId) : QVariant()});
    // Success here means only that the query ran; no row count is checked.
    return q.isActive();
}

std::optional<AiTask> AiTaskStore::byId(const QString &id) const
{
    QSqlQuery q = m_db.run(
        QStringLiteral("SELECT id, user_id, prompt_type, language, created_ms, ready_ms, products_ms, "
                       "failed, content, products, cost, chart_id, refunded FROM ai_requests "
                       "WHERE id = ?"),
        {id});
    // No row with that id gives an empty result rather than a default task.
    if (!q.next())
        return std::nullopt;
    AiTask t;
    t.id = q.value(0).toString();
    t.userId = q.value(1).toLongLong();
    t.promptType = q.value(2).toInt();
    t.language = q.value(3).toString();
    t.createdMs = q.value(4).toLongLong();
    t.readyMs = q.value(5).toLongLong();
    t.productsMs = q.value(6).toLongLong();
    t.failed = q.value(7).toBool();
    t.content = q.value(8).toString();
    t.products = q.value(9).toString();
    t.cost = q.value(10).toLongLong();
    if (!q.value(11).isNull())
        t.chartId = q.value(11).toLongLong();
    t.refunded = q.value(12).toBool();
    return t;
}

bool AiTaskStore::markRefunded(const QString &id)
{
    QSqlQuery q =
        m_db.run(QStringLiteral("UPDATE ai_requests SET refunded = 1 WHERE id = ? AND refunded = 0"), {id});
    // The refunded = 0 condition makes any repeat call touch no row and return false, so only the
    // first call for a task reports success.
    return q.isActive() && q.numRowsAffected() == 1;
}
