#pragma once

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcMediaSql)

// Statement runners that log what failed.
namespace MediaSql {

bool exec(QSqlQuery &query);
bool exec(const QSqlDatabase &db, const QString &sql);

} // namespace MediaSql
