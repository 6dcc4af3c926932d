#pragma once

#include "utils/credential_store.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and hands back its value or rethrows
// its exception. A task still running after 20 s aborts the test run.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { qFatal("runTask: the task did not finish"); });
        guard.start(20000);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Text form of what a task threw; empty when it returned normally.
template<typename T>
QString thrownText(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}

// Protected storage in memory; each operation can be made to fail.
class MemoryCredentialStore : public CredentialStore
{
public:
    QHash<QString, QString> values;
    bool failRead = false;
    bool failWrite = false;
    bool failRemove = false;
    QStringList calls; // "read:key", "write:key", "remove:key" in order

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        calls << QStringLiteral("read:") + key;
        if (failRead)
            throw storageError();
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        calls << QStringLiteral("write:") + key;
        if (failWrite)
            throw storageError();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        calls << QStringLiteral("remove:") + key;
        if (failRemove)
            throw storageError();
        values.remove(key);
        co_return;
    }

    static CredentialStoreError storageError()
    {
        return CredentialStoreError(QStringLiteral("keyring locked"), QStringLiteral("The keyring is locked."), false);
    }
};
