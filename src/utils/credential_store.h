#pragma once

#include "utils/app_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// A failure of the platform's protected storage. message() is for the log;
// userMessage() explains it to a person (for instance, that no keyring is running).
class CredentialStoreError : public AppError
{
public:
    CredentialStoreError(QString message, QString userMessage, bool unavailable)
        : AppError(std::move(message)), m_userMessage(std::move(userMessage)), m_unavailable(unavailable)
    {
    }
    QString userMessage() const { return m_userMessage; }
    // The storage itself is missing (no Secret Service / keyring), not just one entry.
    bool isUnavailable() const { return m_unavailable; }

private:
    QString m_userMessage;
    bool m_unavailable;
};

// Per-user protected storage for secrets (the session token). Never a plain file.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // none when the key is absent; throws CredentialStoreError on a storage failure.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    // Removing an absent key is not an error.
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

// QtKeychain: Secret Service on Linux, Credential Manager on Windows.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    QString m_service;
};
