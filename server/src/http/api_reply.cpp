/*
 * Builds replies as JSON, raw JSON text or plain text, each with its Content-Type as the only
 * header. The success and failure envelopes are built on top of json.
 */
#include "http/api_reply.h"

#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>

ApiReply ApiReply::json(int status, const QJsonObject &object)
{
    return rawJson(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ApiReply ApiReply::rawJson(int status, const QByteArray &jsonText)
{
    ApiReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = jsonText;
    return r;
}

ApiReply ApiReply::text(int status, const QByteArray &text, const QByteArray &contentType)
{
    ApiReply r;
    r.status = status;
    r.headers = {{"Content-Type", contentType}};
    r.body = text;
    return r;
}

ApiReply ApiReply::ok(const QJsonValue &data, const QString &message)
{
    QJsonObject o{
        {QStringLiteral("status"), true}, {QStringLiteral("code"), 0}, {QStringLiteral("message"), message}};
    o.insert(QStringLiteral("data"), data);
    return json(200, o);
}

ApiReply ApiReply::fail(int status, const QString &message, int code, const QJsonObject &extra)
{
    // extra is copied first, so its status, code or message keys are overwritten. A code of 0
    // means the HTTP status is used; e.g. fail(404, m) gives code 404.
    QJsonObject o = extra;
    o.insert(QStringLiteral("status"), false);
    o.insert(QStringLiteral("code"), code != 0 ? code : status);
    o.insert(QStringLiteral("message"), message);
    return json(status, o);
}

QByteArray ApiReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // Names match case-insensitively and the first match wins; no match gives an empty array.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool ApiReply::isSupportedStatus(int status)
{
    // True only for values the responder's StatusCode enum names.
    return QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status) != nullptr;
}
