/*
 * Stores dream tasks in the dream_tasks table through Database::run, one statement per call. add
 * and byId list the same columns in the same order, and byId reads them back by position.
 */
#include "dream/dream_task_store.h"

#include "core/database.h"

#include <QSqlQuery>

DreamTaskStore::DreamTaskStore(Database &db) : m_db(db) {}

bool DreamTaskStore::add(const DreamTask &t)
{
    // A missing chart id is bound as SQL NULL, which byId turns back into an empty optional.
    QSqlQuery q =
        m_db.run(QStringLiteral("INSERT INTO dream_tasks(id, user_id, created_ms, ready_ms, failed, content, "
                                "cost, chart_id, language) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {t.id, t.userId, t.createdMs, t.readyMs, t.failed, t.content, t.cost,
                  t.chartId ? QVariant(*t.chartId) : QVariant(), t.language});
    return q.isActive();
}

std::optional<DreamTask> DreamTaskStore::byId(const QString &id) const
{
    QSqlQuery q =
        m_db.run(QStringLiteral("SELECT id, user_id, created_ms, ready_ms, failed, content, cost, chart_id, "
                                "language FROM dream_tasks WHERE id = ?"),
                 {id});
    // Only the first row is read; no row gives nullopt.
    if (!q.next())
        return std::nullopt;
    DreamTask t;
    t.id = q.value(0).toString();
    t.userId = q.value(1).toLongLong();
    t.createdMs = q.value(2).toLongLong();
    t.readyMs = q.value(3).toLongLong();
    t.failed = q.value(4).toBool();
    t.content = q.value(5).toString();
    t.cost = q.value(6).toLongLong();
    if (!q.value(7).isNull())
        t.chartId = q.value(7).toLongLong();
    t.language = q.value(8).toString();
    return t;
}

bool DreamTaskStore::markRefunded(const QString &id)
{
    // Because of the refunded = 0 condition, only the first call changes a row, so this returns
    // true once per task; an unknown id returns false.
    QSqlQuery q =
        m_db.run(QStringLiteral("UPDATE dream_tasks SET refunded = 1 WHERE id = ? AND refunded = 0"), {id});
    return q.isActive() && q.numRowsAffected() == 1;
}
