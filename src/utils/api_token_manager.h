#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

class HttpSender;

// The saved session token (protected credential storage, key "api_token"), the
// short-lived API token the backend issues to the app, and the request signature.
class ApiTokenManager
{
public:
    // none when nothing is saved or the storage fails (logged).
    static QCoro::Task<std::optional<QString>> getToken();
    // Storage failures are logged and raised.
    static QCoro::Task<> saveToken(QString token);
    static QCoro::Task<> clearToken();

    // A fresh API token from the token endpoint (asked through http, the backend
    // client), cached with its expiry. Every failure is logged and raised.
    static QCoro::Task<QString> getValidToken(HttpSender &http);
    // The cached API token while its expiry lies ahead, otherwise a signature of the
    // current time; none when neither can be made.
    static std::optional<QString> getSyncToken();
    // Lower-case hex MD5 of input + the signature suffix. Throws GeneralError when
    // the deployment has no suffix (a signature without it proves nothing).
    static QString _generateSign(const QString &input);

    // Forgets the cached API token (tests).
    static void resetForTests();

    static inline const QString storageKey = QStringLiteral("api_token");
};
