#pragma once

#include <QString>
#include <optional>

class Database;

// Dream interpretations in progress and done; revealed once the business
// clock passes readyMs.
struct DreamTask
{
    QString id;
    qint64 userId = 0;
    qint64 createdMs = 0;
    qint64 readyMs = 0;
    bool failed = false;
    QString content;
    qint64 cost = 0;
    std::optional<qint64> chartId;
    QString language; // "zh", "zh-TW" or "en"
};

class DreamTaskStore
{
public:
    explicit DreamTaskStore(Database &db);

    bool add(const DreamTask &task);
    std::optional<DreamTask> byId(const QString &id) const;
    bool markRefunded(const QString &id);

private:
    Database &m_db;
};
