#include "utils/preferences_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The account key spaces: which row a caller's key names, which rows a caller sees, and
// the move of records written before there were spaces.

QString PreferencesStore::scopePrefix(const QString &scope)
{
    return u'@' + scope + u'/';
}

void PreferencesStore::setSharedKeys(const QStringList &keys)
{
    m_shared = keys;
}

void PreferencesStore::setAccountScope(const QString &scope)
{
    m_scope = scope;
}

QString PreferencesStore::storedKey(const QString &key) const
{
    if (m_scope.isEmpty() || isShared(key))
        return key;
    return scopePrefix(m_scope) + key;
}

std::optional<QString> PreferencesStore::visibleKey(const QString &stored) const
{
    if (stored.startsWith(u'@')) {
        const QString prefix = scopePrefix(m_scope);
        if (m_scope.isEmpty() || !stored.startsWith(prefix))
            return std::nullopt;
        return stored.mid(prefix.size());
    }
    // A plain record that is not shared belongs to no account while a scope is set: it
    // waits for moveUnscopedKeysInto().
    if (!m_scope.isEmpty() && !isShared(stored))
        return std::nullopt;
    return stored;
}

int PreferencesStore::moveUnscopedKeysInto(const QString &scope)
{
    QStringList plain;
    {
        QSqlQuery q(database());
        if (!q.exec(QStringLiteral("SELECT key FROM preferences"))) {
            logFailure(QStringLiteral("key listing"), {}, q.lastError());
            return -1;
        }
        while (q.next()) {
            const QString key = q.value(0).toString();
            if (!key.startsWith(u'@') && !isShared(key))
                plain.append(key);
        }
    }
    if (plain.isEmpty())
        return 0;
    // The records move together or not at all.
    if (!database().transaction()) {
        logFailure(QStringLiteral("move"), {}, database().lastError());
        return -1;
    }
    const QString prefix = scopePrefix(scope);
    // A key the space already holds keeps its value; the older record stays where it is,
    // hidden, rather than being thrown away.
    QSqlQuery rename(database());
    rename.prepare(QStringLiteral("UPDATE OR IGNORE preferences SET key = ? WHERE key = ?"));
    int moved = 0;
    for (const QString &key : plain) {
        rename.addBindValue(prefix + key);
        rename.addBindValue(key);
        if (!rename.exec()) {
            logFailure(QStringLiteral("move"), key, rename.lastError());
            database().rollback();
            return -1;
        }
        moved += rename.numRowsAffected();
    }
    rename.finish();
    if (!database().commit()) {
        logFailure(QStringLiteral("move"), {}, database().lastError());
        database().rollback();
        return -1;
    }
    return moved;
}
