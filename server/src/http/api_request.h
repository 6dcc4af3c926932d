#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

class QHttpServerRequest;

// A copy of one HTTP request that outlives the server's own request object
// (answers may be sent later, after an injected delay).
struct ApiRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;      // decoded, starts with "/"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress remote;
    QHash<QString, QString> params; // filled by the router from "{name}" segments

    static ApiRequest from(const QHttpServerRequest &request);

    // Case-insensitive header lookup; the first occurrence wins.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString param(const QString &name) const { return params.value(name); }
    bool fromLoopback() const;
};
