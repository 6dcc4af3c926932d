/*
 * Uses the integral column of users as a credit balance and changes it with single UPDATE
 * statements.
 */
#include "accounts/credit_ledger.h"

#include "core/database.h"

#include <QJsonObject>
#include <QSqlQuery>

CreditLedger::CreditLedger(Database &db) : m_db(db) {}

bool CreditLedger::charge(qint64 userId, qint64 amount)
{
    // A non-positive amount succeeds without any query. The balance test sits in the WHERE clause,
    // so checking and subtracting happen in one statement. With a balance of 5 and an amount of
    // 10, no row matches and false is returned.
    if (amount <= 0)
        return true;
    QSqlQuery q =
        m_db.run(QStringLiteral("UPDATE users SET integral = integral - ? WHERE id = ? AND integral >= ?"),
                 {amount, userId, amount});
    return q.isActive() && q.numRowsAffected() == 1;
}

void CreditLedger::credit(qint64 userId, qint64 amount)
{
    if (amount > 0)
        m_db.run(QStringLiteral("UPDATE users SET integral = integral + ? WHERE id = ?"), {amount, userId});
}

std::optional<qint64> CreditLedger::balance(qint64 userId) const
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT integral FROM users WHERE id = ?"), {userId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

ApiReply CreditLedger::insufficient(Lang lang)
{
    return ApiReply::fail(
        403, Language::pick(lang, QStringLiteral("积分不足"), QStringLiteral("Insufficient credits")), 403,
        QJsonObject{{QStringLiteral("error_type"), QStringLiteral("insufficient_credits")}});
}
