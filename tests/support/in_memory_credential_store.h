#pragma once

#include "utils/credential_store.h"

#include <QMap>
#include <QStringList>
#include <optional>

// A credential store that keeps entries in memory. A test can make the next call (or
// every call) fail with a chosen error, the way a locked or missing keyring fails.
class InMemoryCredentialStore : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    // The next read, write or remove throws this error and changes nothing.
    void failNextCall(const CredentialStoreError &error) { m_failNext = error; }
    // Every call throws this error until cleared with std::nullopt.
    void failEveryCall(std::optional<CredentialStoreError> error) { m_failAlways = std::move(error); }
    // The error a machine without a keyring gives.
    static CredentialStoreError unavailableError();

    // Direct access for arranging and checking, without going through the async calls.
    QMap<QString, QString> entries;
    // "read <key>", "write <key>", "remove <key>" in call order (values are not recorded).
    QStringList calls;

private:
    void maybeFail(const QString &call);
    std::optional<CredentialStoreError> m_failNext;
    std::optional<CredentialStoreError> m_failAlways;
};
