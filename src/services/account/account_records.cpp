/*
 * Gives each account a preference scope named by a digest of its e-mail, and switches the store
 * between scopes. show() first moves unscoped records into their owner's scope, then switches
 * scopes and announces the change. removeShown() deletes every non-shared key of the scope being
 * shown.
 */
#include "services/account/account_records.h"

#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"
#include "utils/session_events.h"

#include <QCryptographicHash>

QString AccountRecords::scopeFor(const QString &email)
{
    // The address is trimmed and lower-cased before hashing, so spellings that differ only in
    // spaces or capitals share one scope; the 16 hex characters kept are the first 8 digest bytes.
    const QByteArray normalised = email.trimmed().toLower().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(normalised, QCryptographicHash::Sha256).toHex().left(16));
}

void AccountRecords::show(const QString &email, const std::optional<QString> &storedOwner,
                          const QStringList &sharedKeys)
{
    PreferencesStore &store = AppContext::prefs();
    store.setSharedKeys(sharedKeys);
    const QString scope = scopeFor(email);
    const bool known = storedOwner && !storedOwner->trimmed().isEmpty();
    // Unscoped records were written for the account the store held at the time.
    if (store.moveUnscopedKeysInto(known ? scopeFor(*storedOwner) : scope) < 0)
        AppLogger::error(QStringLiteral("迁移账户记录失败"), QStringLiteral("the records stay hidden until the next login"));
    const QString before = store.accountScope();
    store.setAccountScope(scope);
    // Showing the scope that is already shown emits nothing.
    if (before != scope)
        Q_EMIT SessionEvents::instance().accountChanged();
}

bool AccountRecords::removeShown(const QStringList &sharedKeys)
{
    PreferencesStore &store = AppContext::prefs();
    store.setSharedKeys(sharedKeys);
    bool removed = true;
    for (const QString &key : store.getKeys()) {
        if (!sharedKeys.contains(key))
            removed = store.remove(key) && removed;
    }
    if (!removed)
        AppLogger::error(QStringLiteral("清除账户记录失败"));
    return removed;
}
