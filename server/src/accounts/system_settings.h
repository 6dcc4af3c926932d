#pragma once

#include <QString>
#include <optional>

class Database;

// Named server settings the app reads, such as "deluser" ("2" allows users to
// delete their accounts).
class SystemSettings
{
public:
    explicit SystemSettings(Database &db);

    void seedDefaults();
    std::optional<QString> value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    bool accountDeletionAllowed() const;

private:
    Database &m_db;
};
