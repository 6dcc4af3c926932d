/*
 * Two wrappers that run an SQL statement, return whether it succeeded and, on failure, log the
 * driver's error text under lcMediaSql.
 */
#include "media/media_sql.h"

#include <QSqlError>

Q_LOGGING_CATEGORY(lcMediaSql, "lumora.server.media.sql")

namespace MediaSql {

bool exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcMediaSql) << "query failed:" << query.lastError().text();
    return false;
}

// Builds a throwaway query on db, so the caller cannot read any result rows.
bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qCWarning(lcMediaSql) << "statement failed:" << query.lastError().text();
    return false;
}

} // namespace MediaSql
