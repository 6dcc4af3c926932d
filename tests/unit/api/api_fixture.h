#pragma once

#include "api_test_support.h"
#include "main/session_expired_reactor.h"
#include "services/api/api_service.h"
#include "support/fake_backend.h"
#include "support/in_memory_credential_store.h"
#include "support/test_context.h"
#include "utils/api_token_manager.h"
#include "utils/app_logger.h"

#include <QCryptographicHash>
#include <QFile>

// One test case's world: a fake backend that also answers as the IP-echo service
// and the token endpoint, a context pointing at it, protected storage in memory,
// singletons reset, a fresh log file, and the shell's answer to an expired session.
struct ApiFixture
{
    FakeBackend backend;
    TestContext ctx{backend.url()};
    InMemoryCredentialStore credentials;
    SessionExpiredReactor sessionExpired;

    ApiFixture()
    {
        ctx.context.credentials = &credentials;
        ApiService::resetForTests();
        ApiTokenManager::resetForTests();
        AppLogger::resetForTests();
        AppLogger::init(ctx.dir.filePath(QStringLiteral("logs")));
    }
    ~ApiFixture()
    {
        AppLogger::flush();
        AppLogger::resetForTests();
    }

    QString logText() const
    {
        AppLogger::flush();
        QFile file(AppLogger::logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    static QString sign(const QString &input)
    {
        return QString::fromLatin1(QCryptographicHash::hash((input + QStringLiteral("TestSuffixAb")).toUtf8(),
                                                            QCryptographicHash::Md5)
                                       .toHex());
    }
};
