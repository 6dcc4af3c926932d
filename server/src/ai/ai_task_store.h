#pragma once

#include <QString>
#include <optional>

class Database;

// Long-running AI work: a chart analysis (prompt type 1) or a question
// (prompt type 2). Its text is written when it is submitted and revealed once
// the business clock passes readyMs.
struct AiTask
{
    QString id;
    qint64 userId = 0;
    int promptType = 1;
    QString language;
    qint64 createdMs = 0;
    qint64 readyMs = 0;
    qint64 productsMs = 0;
    bool failed = false;
    QString content;
    QString products; // JSON: {"element": n, "ids": [...]}
    qint64 cost = 0;
    std::optional<qint64> chartId; // the chart whose follow-up paid for it
    bool refunded = false;
};

class AiTaskStore
{
public:
    explicit AiTaskStore(Database &db);

    bool add(const AiTask &task);
    std::optional<AiTask> byId(const QString &id) const;
    // True when this call marked the task refunded (once per task).
    bool markRefunded(const QString &id);

private:
    Database &m_db;
};
