#pragma once

#include "utils/credential_store.h"
#include "utils/error_classifier.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and hands back its value or rethrows
// its exception. A task still running after 20 s aborts the test run.
template <typename T> T runTask(QCoro::Task<T> task)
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

// Runs the event loop until pred holds. Unlike QTest::qWaitFor it never forces
// pending deletions ahead of queued calls, which would drop the queued resumption of
// a coroutine awaiting a signal of an object that deletes itself later.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Text form of what a task threw; empty when it returned normally.
template <typename T> QString thrownText(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}

// Kind and text form of what a task threw; none when it returned normally.
template <typename T> std::optional<ErrorClassifier::Failure> thrownFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return ErrorClassifier::Failure(e);
    }
    return std::nullopt;
}

// The failure a locked keyring gives.
inline CredentialStoreError lockedKeyring()
{
    return CredentialStoreError(QStringLiteral("keyring locked"), QStringLiteral("The keyring is locked."),
                                false);
}
