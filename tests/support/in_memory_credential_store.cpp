/*
 * Implements the in-memory store. Each of read, write and remove first goes through maybeFail,
 * which logs the call and may throw before the map is touched, so a failed call leaves entries
 * unchanged. The one-shot error is checked before the standing one and is used up when it is
 * thrown.
 */
#include "support/in_memory_credential_store.h"

void InMemoryCredentialStore::maybeFail(const QString &call)
{
    // The call is recorded even when it then throws, so calls also lists failed attempts.
    calls.append(call);
    if (m_failNext) {
        // Copied and cleared before the throw, so the following call no longer sees a pending
        // one-shot error.
        const CredentialStoreError error = *m_failNext;
        m_failNext.reset();
        throw error;
    }
    if (m_failAlways)
        throw *m_failAlways;
}

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(const QString &key)
{
    maybeFail(QStringLiteral("read ") + key);
    // An absent key gives nullopt rather than the default QString that value() would return.
    if (!entries.contains(key))
        co_return std::nullopt;
    co_return entries.value(key);
}

QCoro::Task<> InMemoryCredentialStore::write(const QString &key, const QString &value)
{
    maybeFail(QStringLiteral("write ") + key);
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> InMemoryCredentialStore::remove(const QString &key)
{
    maybeFail(QStringLiteral("remove ") + key);
    // Removing an absent key does nothing in QMap, so remove gives no sign that the entry was
    // missing.
    entries.remove(key);
    co_return;
}

CredentialStoreError InMemoryCredentialStore::unavailableError()
{
    return CredentialStoreError(
        QStringLiteral("Keychain read failed (error 7): Cannot autolaunch D-Bus without X11 $DISPLAY"),
        QStringLiteral(
            "The system keyring is not available. Lumora Ai keeps your login in the system keyring "
            "(Secret Service, such as GNOME Keyring or KWallet); please install or unlock one and "
            "try again."),
        true);
}
