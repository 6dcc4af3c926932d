#pragma once

#include "http/api_reply.h"
#include "l10n/language.h"

#include <optional>

class Database;

// The credit balance of each account. A charge never takes a balance below 0.
class CreditLedger
{
public:
    static constexpr qint64 chartCost = 10;
    static constexpr qint64 questionCost = 1;
    static constexpr qint64 dreamCost = 10;

    explicit CreditLedger(Database &db);

    // False (and nothing changed) when the balance is below `amount`.
    bool charge(qint64 userId, qint64 amount);
    void credit(qint64 userId, qint64 amount);
    std::optional<qint64> balance(qint64 userId) const;

    // 403 with "积分不足" / "積分不足" / "Insufficient credits".
    static ApiReply insufficient(Lang lang);

private:
    Database &m_db;
};
