#pragma once

#include "http/api_reply.h"
#include "http/api_request.h"
#include "l10n/language.h"

#include <QJsonObject>
#include <optional>

// The JSON object of a request body, or the 400 answer for a body that is not
// one. An empty body counts as an empty object.
struct JsonBody
{
    QJsonObject object;
    std::optional<ApiReply> error;

    static JsonBody parse(const ApiRequest &request, Lang lang);
};

// Reads typed fields and remembers the first problem, answered with 422.
class FieldReader
{
public:
    FieldReader(const QJsonObject &object, Lang lang) : m_object(object), m_lang(lang) {}

    // Absent, null and blank texts count as missing.
    QString requiredString(const QString &key, int maxLength = 200);
    QString optionalString(const QString &key, int maxLength = 200);
    std::optional<qint64> requiredInteger(const QString &key, qint64 min, qint64 max);
    std::optional<qint64> optionalInteger(const QString &key, qint64 min, qint64 max);

    bool ok() const { return m_problem.isEmpty(); }
    ApiReply error() const; // 422 with the first problem

private:
    void fail(const QString &zh, const QString &en);
    std::optional<qint64> integer(const QString &key, qint64 min, qint64 max, bool required);
    QString string(const QString &key, int maxLength, bool required);

    QJsonObject m_object;
    Lang m_lang;
    QString m_problem;
};
