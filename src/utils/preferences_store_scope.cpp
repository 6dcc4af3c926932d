#include "utils/preferences_store.h"

// The account key spaces: which row a caller's key names, and which rows a caller sees.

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
