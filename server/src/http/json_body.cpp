/*
 * Turns a request body into a JSON object and reads typed fields from it, answering with a
 * localized 400 when the body is not a JSON object and a localized 422 for the first bad field.
 * parse runs first, and a FieldReader built on its object then checks fields one call at a time.
 * Each read returns an empty value or nullopt on failure and records only the first problem, so a
 * handler can read every field and test ok() once at the end.
 */
#include "http/json_body.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

JsonBody JsonBody::parse(const ApiRequest &request, Lang lang)
{
    JsonBody result;
    // A body of only whitespace returns the default result, an empty object and no error, so every
    // optional field then reads as absent.
    if (request.body.trimmed().isEmpty())
        return result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error =
            ApiReply::fail(400, Language::pick(lang, QStringLiteral("请求体不是有效的JSON"),
                                               QStringLiteral("The request body is not valid JSON")));
    } else if (!doc.isObject()) {
        result.error =
            ApiReply::fail(400, Language::pick(lang, QStringLiteral("请求体必须是JSON对象"),
                                               QStringLiteral("The request body must be a JSON object")));
    } else {
        result.object = doc.object();
    }
    return result;
}

void FieldReader::fail(const QString &zh, const QString &en)
{
    // Later failures are dropped, so the 422 names the field read first: if "a" and then "b" are
    // both missing, only "a" is reported.
    if (m_problem.isEmpty())
        m_problem = Language::pick(m_lang, zh, en);
}

ApiReply FieldReader::error() const
{
    return ApiReply::fail(422, m_problem);
}

QString FieldReader::string(const QString &key, int maxLength, bool required)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(QStringLiteral("缺少字段 %1").arg(key), QStringLiteral("The %1 field is required").arg(key));
        return {};
    }
    if (!v.isString()) {
        fail(QStringLiteral("字段 %1 必须是文本").arg(key),
             QStringLiteral("The %1 field must be a string").arg(key));
        return {};
    }
    // Trimming comes before the emptiness and length checks, so surrounding blanks neither make a
    // required field present nor count toward maxLength.
    const QString text = v.toString().trimmed();
    if (required && text.isEmpty()) {
        fail(QStringLiteral("缺少字段 %1").arg(key), QStringLiteral("The %1 field is required").arg(key));
        return {};
    }
    if (text.size() > maxLength) {
        fail(QStringLiteral("字段 %1 过长（最多 %2 个字符）").arg(key).arg(maxLength),
             QStringLiteral("The %1 field may hold at most %2 characters").arg(key).arg(maxLength));
        return {};
    }
    return text;
}

QString FieldReader::requiredString(const QString &key, int maxLength)
{
    return string(key, maxLength, true);
}

QString FieldReader::optionalString(const QString &key, int maxLength)
{
    return string(key, maxLength, false);
}

std::optional<qint64> FieldReader::integer(const QString &key, qint64 min, qint64 max, bool required)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(QStringLiteral("缺少字段 %1").arg(key), QStringLiteral("The %1 field is required").arg(key));
        return std::nullopt;
    }
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::floor(d) != d) {
        fail(QStringLiteral("字段 %1 必须是整数").arg(key),
             QStringLiteral("The %1 field must be an integer").arg(key));
        return std::nullopt;
    }
    // The bounds are compared as doubles: with min 1 and max 100, the values 0 and 101 fail, and
    // 100 passes.
    if (d < double(min) || d > double(max)) {
        fail(QStringLiteral("字段 %1 必须在 %2 到 %3 之间").arg(key).arg(min).arg(max),
             QStringLiteral("The %1 field must be between %2 and %3").arg(key).arg(min).arg(max));
        return std::nullopt;
    }
    return qint64(d);
}

std::optional<qint64> FieldReader::requiredInteger(const QString &key, qint64 min, qint64 max)
{
    return integer(key, min, max, true);
}

std::optional<qint64> FieldReader::optionalInteger(const QString &key, qint64 min, qint64 max)
{
    return integer(key, min, max, false);
}
