/*
 * Reads and writes name/value pairs in the settings table.
 */
#include "accounts/system_settings.h"

#include "core/database.h"

#include <QSqlQuery>

SystemSettings::SystemSettings(Database &db) : m_db(db) {}

void SystemSettings::seedDefaults()
{
    // OR IGNORE keeps a value already stored, so a changed deluser survives a restart.
    m_db.run(QStringLiteral("INSERT OR IGNORE INTO settings(name, value) VALUES('deluser', '2')"));
}

std::optional<QString> SystemSettings::value(const QString &name) const
{
    QSqlQuery q = m_db.run(QStringLiteral("SELECT value FROM settings WHERE name = ?"), {name});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void SystemSettings::setValue(const QString &name, const QString &value)
{
    m_db.run(QStringLiteral("INSERT INTO settings(name, value) VALUES(?, ?) "
                            "ON CONFLICT(name) DO UPDATE SET value = excluded.value"),
             {name, value});
}

bool SystemSettings::accountDeletionAllowed() const
{
    // A missing deluser row compares unequal to "2", so deletion is then refused.
    return value(QStringLiteral("deluser")) == QStringLiteral("2");
}
