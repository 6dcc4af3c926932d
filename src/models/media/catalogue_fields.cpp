/*
 * Reads typed fields from catalogue JSON objects and treats a missing key and a null value alike
 * as absent. The optional readers return none when a value is absent and throw FormatError through
 * wrongType when it has the wrong type. The required readers first turn absence into a "missing"
 * error, then reuse the optional ones.
 */
#include "models/media/catalogue_fields.h"

#include "utils/app_error.h"
#include "utils/text_cut.h"

#include <cmath>
#include <limits>

namespace CatalogueFields {


void wrongType(const QString &key, const char *expected)
{
    throw FormatError(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

bool absent(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    return v.isUndefined() || v.isNull();
}

// JSON numbers arrive as doubles: only whole numbers are integers.
std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key)
{
    if (absent(json, key))
        return std::nullopt;
    const QJsonValue v = json.value(key);
    const double d = v.toDouble();
    // A double holds every whole number only up to 2^53, so larger magnitudes are refused, along
    // with fractions such as 2.5 and non-finite values. A value of 3.0 reads as 3.
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9007199254740992.0)
        wrongType(key, "an integer");
    return qint64(d);
}

std::optional<int> optionalInt(const QJsonObject &json, const QString &key)
{
    const std::optional<qint64> v = optionalInteger(json, key);
    // A value that fits 64 bits but not an int, such as 3000000000, throws instead of wrapping
    // around.
    if (v && (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()))
        wrongType(key, "a 32-bit integer");
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

qint64 requiredInteger(const QJsonObject &json, const QString &key)
{
    if (absent(json, key))
        throw FormatError(QStringLiteral("\"%1\" is missing").arg(key));
    // Absence was ruled out just above, so optionalInteger either returns a value or throws.
    return *optionalInteger(json, key);
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    if (absent(json, key))
        return std::nullopt;
    const QJsonValue v = json.value(key);
    if (!v.isString())
        wrongType(key, "a text");
    return v.toString();
}

std::optional<QString> optionalShownText(const QJsonObject &json, const QString &key, qsizetype maxLength)
{
    const std::optional<QString> text = optionalText(json, key);
    return text ? std::optional(cutToCharacters(*text, maxLength)) : std::nullopt;
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    if (absent(json, key))
        throw FormatError(QStringLiteral("\"%1\" is missing").arg(key));
    return *optionalText(json, key);
}

// Tags may be numbers or texts on the wire; each becomes text.
std::optional<QStringList> optionalTags(const QJsonObject &json, const QString &key)
{
    if (absent(json, key))
        return std::nullopt;
    const QJsonValue v = json.value(key);
    if (!v.isArray())
        wrongType(key, "a list");
    QStringList out;
    for (const QJsonValue &element : v.toArray()) {
        if (element.isString())
            out << element.toString();
        else if (element.isDouble())
            out << QString::number(element.toDouble(), 'g', 16);
        else if (element.isBool())
            out << (element.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (element.isNull())
            out << QStringLiteral("null");
        else
            wrongType(key, "a list of plain values");
    }
    return out;
}

std::optional<QDateTime> optionalTime(const QJsonObject &json, const QString &key)
{
    const std::optional<QString> text = optionalText(json, key);
    if (!text)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(QString(*text).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!t.isValid())
        wrongType(key, "an ISO 8601 date-time");
    return t;
}

} // namespace CatalogueFields
