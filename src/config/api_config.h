#pragma once

#include <QString>
#include <QUrl>

// Addresses and the shared signing secret of the backend server. Every value comes
// from the deployment settings of the installed AppContext; nothing is built in.
class ApiConfig
{
public:
    // The backend server's base address (ends in "/api"), without a trailing slash.
    static QString baseUrl();
    // Appended to a timestamp before hashing; empty when the deployment has none.
    static QString signatureSuffix();
    // The IP-echo service's address.
    static QUrl ipEchoUrl();

    // base URL + path (path starts with "/"), query left empty.
    static QUrl endpoint(const QString &path);
    // base URL + "/token/" + timestamp + "/" + signature
    static QUrl getTokenEndpoint(const QString &timestamp, const QString &signature);
};
