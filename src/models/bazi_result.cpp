/*
 * Builds chart records from server replies and from stored JSON, and writes them back. Replies are
 * read leniently: each field is tried under several key spellings and rendered to text by textOf,
 * and the five-element counts are normalised to one fixed form. Stored records go through
 * StoredFields and fall back to a minimal record when reading fails. members() fixes the key order
 * that both toJson and toJsonString use.
 */
#include "models/bazi_result.h"

#include "models/stored_fields.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <array>

namespace {

// This order fixes the order of the five counts in normalizeWuxing's output.
const std::array<QChar, 5> kElements{u'木', u'火', u'土', u'金', u'水'};
// Key spellings are tried in order; the first one that is present and non-null wins.
const QStringList kEightCharactersKeys{QStringLiteral("eight_characters"), QStringLiteral("eightCharacters"),
                                       QStringLiteral("bazi"), QStringLiteral("ba_zi"), QStringLiteral("8chars")};
const QStringList kWuxingKeys{QStringLiteral("wuxing"), QStringLiteral("five_elements"),
                              QStringLiteral("wu_xing"), QStringLiteral("5elements")};

// The text form of a reply value: texts as they are, whole numbers in decimal,
// other numbers in their shortest form, anything else as compact JSON.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // An integral number reports LongLong, so 3 prints as "3" rather than going through the
        // double path.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        // Shortest form that reads back to the same double, e.g. 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined give an empty text.
    default:
        return {};
    }
}

std::optional<QString> firstText(const QJsonObject &source, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue value = source.value(key);
        // A null is treated as missing, so {"bazi": null, "ba_zi": "x"} yields "x".
        if (!value.isUndefined() && !value.isNull())
            return textOf(value);
    }
    return std::nullopt;
}

QString fieldOf(const QJsonObject &source, std::initializer_list<const char *> keys)
{
    QStringList list;
    for (const char *key : keys)
        list << QString::fromLatin1(key);
    return firstText(source, list).value_or(QString());
}

} // namespace

QString BaziResult::normalizeWuxing(const QString &value)
{
    // Any text with a colon is returned unchanged, without its form being checked.
    if (value.contains(u':'))
        return value;
    std::array<qint64, 5> counts{};
    for (const QString &rawPart : value.split(u',')) {
        // "木2, 火1" is the same list as "木2,火1".
        const QString part = rawPart.trimmed();
        // A part needs an element character plus at least one more character; a bare element is
        // skipped.
        if (part.size() < 2)
            continue;
        bool ok = false;
        // The count follows the first character: "木 2" gives 2, and a non-number gives 0.
        qint64 count = part.mid(1).trimmed().toLongLong(&ok, 10);
        if (!ok)
            count = 0;
        // A repeated element takes its last count, and an unknown first character is ignored:
        // "木2,火x,木3" gives "木:3,火:0,土:0,金:0,水:0".
        for (size_t i = 0; i < kElements.size(); ++i)
            if (part.at(0) == kElements[i])
                counts[i] = count;
    }
    QStringList out;
    for (size_t i = 0; i < kElements.size(); ++i)
        out << QString(kElements[i]) + u':' + QString::number(counts[i]);
    return out.join(u',');
}

BaziResult BaziResult::fromApiResponse(const QJsonObject &reply, const QString &language,
                                       const QString &name, const QString &gender)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // A "data" object holds the fields; otherwise they are read from the top level of the reply.
    const QJsonObject source = data.isObject() ? data.toObject() : reply;

    BaziResult r;
    r.name = name;
    r.gender = gender;
    r.language = language;
    // Stamped with the current time at parsing, not with any time in the reply.
    r.createdAt = AppContext::now();
    r.lunarDate = fieldOf(source, {"lunar_date", "lunarDate", "lunar", "nongli", "nl_date"});
    r.solarDate = fieldOf(source, {"solar_date", "solarDate", "solar", "gongli", "gl_date"});
    r.eightCharacters = firstText(source, kEightCharactersKeys).value_or(QString());
    r.zodiac = fieldOf(source, {"zodiac", "animal", "shengxiao", "sx"});
    const std::optional<QString> wuxing = firstText(source, kWuxingKeys);
    r.wuxing = wuxing ? normalizeWuxing(*wuxing) : emptyWuxing();
    return r;
}

bool BaziResult::isReadableReply(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // Same source choice as fromApiResponse, so the check and the stored record look at the same
    // keys.
    const QJsonObject source = data.isObject() ? data.toObject() : reply;
    for (const QString &key : kEightCharactersKeys) {
        const QJsonValue value = source.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        // The first key present is the one the record takes.
        return value.isString() && !value.toString().trimmed().isEmpty();
    }
    return false;
}

BaziResult BaziResult::fromJson(const QJsonObject &json)
{
    BaziResult r;
    // Any exception from a field read drops the partly filled record in favour of the fallback
    // below.
    try {
        r.name = StoredFields::text(json, QStringLiteral("name"));
        r.gender = StoredFields::text(json, QStringLiteral("gender"));
        r.lunarDate = StoredFields::text(json, QStringLiteral("lunar_date"));
        r.solarDate = StoredFields::text(json, QStringLiteral("solar_date"));
        r.eightCharacters = StoredFields::text(json, QStringLiteral("eight_characters"));
        r.zodiac = StoredFields::text(json, QStringLiteral("zodiac"));
        r.wuxing = StoredFields::text(json, QStringLiteral("wuxing"));
        r.language = StoredFields::text(json, QStringLiteral("language"));
        const QString created = StoredFields::text(json, QStringLiteral("created_at"));
        // A created_at that is missing or not a text gets the current time instead of being
        // parsed.
        if (json.value(QStringLiteral("created_at")).isString()) {
            r.createdAt = StoredFields::parseLocalTime(created);
        } else {
            r.createdAt = AppContext::now();
        }
        return r;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("从JSON创建BaziResult时出错"), errorText(e));
    }
    BaziResult fallback;
    // textOf accepts any value type, so the fallback cannot fail again; numbers become their text.
    fallback.name = textOf(json.value(QStringLiteral("name")));
    fallback.gender = textOf(json.value(QStringLiteral("gender")));
    fallback.language = textOf(json.value(QStringLiteral("language")));
    fallback.createdAt = AppContext::now();
    return fallback;
}

OrderedMembers BaziResult::members() const
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("gender"), gender},
        {QStringLiteral("lunar_date"), lunarDate},
        {QStringLiteral("solar_date"), solarDate},
        {QStringLiteral("eight_characters"), eightCharacters},
        {QStringLiteral("zodiac"), zodiac},
        {QStringLiteral("wuxing"), wuxing},
        {QStringLiteral("language"), language},
        {QStringLiteral("created_at"), StoredFields::formatLocalTime(createdAt)},
    };
}

QJsonObject BaziResult::toJson() const
{
    QJsonObject json;
    // QJsonObject sorts its keys, so this form loses the order that toJsonString keeps.
    for (const auto &[key, value] : members())
        json.insert(key, value);
    return json;
}

QString BaziResult::toJsonString() const { return QString::fromUtf8(orderedJsonObject(members())); }

BaziResult BaziResult::copyWith(const Changes &changes) const
{
    // Only name, gender and lunar date can change; every other field is copied.
    BaziResult copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.gender)
        copy.gender = *changes.gender;
    if (changes.lunarDate)
        copy.lunarDate = *changes.lunarDate;
    return copy;
}

QString BaziResult::toString() const
{
    // A single multi-argument arg() fills all nine markers in one pass, so a value holding "%2" is
    // not substituted again.
    return QStringLiteral("BaziResult(\n  name: %1\n  gender: %2\n  lunarDate: %3\n  solarDate: %4\n"
                          "  eightCharacters: %5\n  zodiac: %6\n  wuxing: %7\n  language: %8\n"
                          "  createdAt: %9\n)")
        .arg(name, gender, lunarDate, solarDate, eightCharacters, zodiac, wuxing, language,
             StoredFields::formatLocalTime(createdAt));
}
