/*
 * Builds the JSON envelopes that the catalogue calls answer with, and reads request fields that
 * may arrive with loose types. ok and error both go through jsonReply, which writes a compact
 * object holding code, status, message and data, and sets the JSON content type. readInt and
 * readText look in the JSON body first and fall back to the query string only when the body lacks
 * the key. A key present in the body as null therefore counts as absent even if the query carries
 * it. requestLanguage reads "language" and then "lang" through readText and maps the first usable
 * one with parseLanguage.
 */
#include "media/media_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace MediaJson {

QString Text::in(Language language) const
{
    // Language::Zh, and any value no case matches, falls out of the switch to the simplified text.
    switch (language) {
    case Language::ZhTw:
        return zhTw;
    case Language::En:
        return en;
    case Language::Zh:
        break;
    }
    return zh;
}

static MediaReply jsonReply(int status, const QJsonObject &envelope)
{
    MediaReply reply;
    reply.status = status;
    reply.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    reply.body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    return reply;
}

MediaReply ok(const QJsonValue &data, const QString &message)
{
    // A success always has code 0. An error reuses its HTTP status as the code, so a 422 carries
    // "code": 422 and data null.
    return jsonReply(200, QJsonObject{{"code", 0}, {"status", true}, {"message", message}, {"data", data}});
}

MediaReply error(int status, const QString &message)
{
    return jsonReply(
        status,
        QJsonObject{{"code", status}, {"status", false}, {"message", message}, {"data", QJsonValue::Null}});
}

static IntField intFromText(const QString &text)
{
    // present starts true and is cleared only for an empty or all-blank text. " 42 " gives 42.
    // "12a" is present but invalid, which the callers answer with 422.
    IntField field{.present = true};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        field.present = false;
        return field;
    }
    bool ok = false;
    field.value = trimmed.toLongLong(&ok);
    field.valid = ok;
    return field;
}

IntField readInt(const QJsonObject &body, const QUrlQuery &query, const QString &key)
{
    if (body.contains(key)) {
        const QJsonValue value = body.value(key);
        if (value.isNull())
            return {};
        if (value.isString())
            return intFromText(value.toString());
        // Booleans, arrays and objects count as present but invalid rather than absent.
        if (!value.isDouble())
            return {.present = true, .valid = false};
        // 3.0 passes both tests. 2.5 fails the floor test. 1e16 is whole but lies past 2^53, so it
        // is rejected.
        const double number = value.toDouble();
        // Beyond 2^53 a double no longer holds every integer.
        if (std::floor(number) != number || std::fabs(number) > 9007199254740992.0)
            return {.present = true, .valid = false};
        return {.present = true, .valid = true, .value = static_cast<qint64>(number)};
    }
    if (query.hasQueryItem(key))
        return intFromText(query.queryItemValue(key, QUrl::FullyDecoded));
    return {};
}

TextField readText(const QJsonObject &body, const QUrlQuery &query, const QString &key)
{
    if (body.contains(key)) {
        const QJsonValue value = body.value(key);
        if (value.isNull())
            return {};
        if (!value.isString())
            return {.present = true, .valid = false, .value = {}};
        return {.present = true, .valid = true, .value = value.toString()};
    }
    if (query.hasQueryItem(key))
        return {.present = true, .valid = true, .value = query.queryItemValue(key, QUrl::FullyDecoded)};
    return {};
}

Language parseLanguage(const QString &code)
{
    // "zh_Hant_TW" becomes "zh-hant-tw" and matches the "zh-hant-" prefix. "zh-CN", "" and any
    // unknown code fall through to Zh. Anything starting with "en" is English.
    const QString lower = code.trimmed().toLower().replace(u'_', u'-');
    if (lower.startsWith(u"en"))
        return Language::En;
    if (lower == u"zh-tw" || lower == u"zh-hant" || lower == u"zh-hk" || lower == u"zh-mo" ||
        lower.startsWith(u"zh-hant-"))
        return Language::ZhTw;
    return Language::Zh;
}

Language requestLanguage(const QJsonObject &body, const QUrlQuery &query)
{
    // "language" wins over "lang". If "language" is non-text or absent, "lang" is tried next.
    for (const QString &key : {QStringLiteral("language"), QStringLiteral("lang")}) {
        const TextField field = readText(body, query, key);
        if (field.present && field.valid)
            return parseLanguage(field.value);
    }
    return Language::Zh;
}

} // namespace MediaJson
