/*
 * Reads and writes the check-in reward settings while keeping the order of the continuous rules.
 * QJsonDocument validates the text and supplies the values, but its objects lose key order. So a
 * small Scanner walks the same already-validated text to list each member's key and raw value in
 * document order. toJson builds its text by hand so that order survives the round trip.
 */
#include "models/check_in_settings.h"

#include "models/check_in_status.h"
#include "utils/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Walks a JSON text that QJsonDocument has already accepted, only to recover where
// each member starts and ends.
class Scanner
{
public:
    explicit Scanner(const QByteArray &text) : m_text(text) {}

    // The key is cut out with its quotes and decoded on its own, so escapes in it come back as
    // characters. The value's bytes are kept raw.
    QList<QPair<QString, QByteArray>> objectMembers()
    {
        QList<QPair<QString, QByteArray>> out;
        skipSpace();
        expect('{');
        skipSpace();
        if (peek() == '}')
            return out;
        for (;;) {
            skipSpace();
            const qsizetype keyStart = m_pos;
            skipString();
            const QString key = decodeString(m_text.mid(keyStart, m_pos - keyStart));
            skipSpace();
            expect(':');
            skipSpace();
            const qsizetype valueStart = m_pos;
            skipValue();
            out.append({key, m_text.mid(valueStart, m_pos - valueStart)});
            skipSpace();
            const char c = next();
            if (c == '}')
                return out;
            if (c != ',')
                fail();
        }
    }

private:
    // Past the end, peek gives '\0'. That matches no expected character, so loops stop instead of
    // reading out of range.
    char peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : '\0'; }
    char next()
    {
        if (m_pos >= m_text.size())
            fail();
        return m_text.at(m_pos++);
    }
    void expect(char c)
    {
        if (next() != c)
            fail();
    }
    [[noreturn]] static void fail() { throw FormatError(QStringLiteral("not a JSON object")); }

    void skipSpace()
    {
        while (m_pos < m_text.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    // A backslash consumes the next byte as well, so an escaped quote does not end the string.
    void skipString()
    {
        expect('"');
        for (;;) {
            const char c = next();
            if (c == '\\')
                next();
            else if (c == '"')
                return;
        }
    }

    void skipValue()
    {
        const char c = peek();
        if (c == '"') {
            skipString();
        } else if (c == '{' || c == '[') {
            // Counts brackets until the one that opened the value is closed. Strings are skipped
            // whole, so brackets inside them do not count. For [1,{"a":"]"}] the depth goes 1, 2,
            // 1, 0 and stops after the last bracket.
            int depth = 0;
            do {
                const char d = peek();
                if (d == '"') {
                    skipString();
                    continue;
                }
                if (d == '{' || d == '[')
                    ++depth;
                else if (d == '}' || d == ']')
                    --depth;
                next();
            } while (depth > 0);
        } else {
            // Numbers and literals end at the next separator.
            while (m_pos < m_text.size() && !QByteArrayView(",}] \t\r\n").contains(peek()))
                ++m_pos;
        }
    }

    static QString decodeString(const QByteArray &quoted)
    {
        // Wrapping the quoted key in brackets gives a one-element JSON array, so the parser
        // decodes its escapes.
        const QJsonDocument doc = QJsonDocument::fromJson('[' + quoted + ']');
        return doc.array().at(0).toString();
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

QByteArray jsonNumber(qint64 n)
{
    return QByteArray::number(n);
}

} // namespace

QList<QPair<QString, QByteArray>> CheckInJson::members(const QByteArray &objectText)
{
    // Validating first lets the Scanner assume well-formed text; it only recovers positions.
    if (!QJsonDocument::fromJson(objectText).isObject())
        throw FormatError(QStringLiteral("not a JSON object"));
    return Scanner(objectText).objectMembers();
}

CheckInSettings CheckInSettings::fromJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        throw FormatError(QStringLiteral("CheckInSettings: not a JSON object"));
    const QJsonObject object = doc.object();

    CheckInSettings s;
    s.dailyPoints = CheckInJson::integerField(object, QStringLiteral("daily_points"));

    const QString ruleKey = QStringLiteral("continuous_rule");
    const QJsonValue rule = object.value(ruleKey);
    if (rule.isNull() || rule.isUndefined())
        return s;
    if (!rule.isObject())
        throw FormatError(QStringLiteral("CheckInSettings: \"continuous_rule\" is not an object"));

    // The rule object's own text, for its key order (the last one when repeated,
    // as the parsed document holds).
    QByteArray ruleText;
    // For {"7":3,"30":10} the parsed object lists "30" before "7", but the scan keeps 7 first,
    // then 30.
    for (const auto &[key, raw] : CheckInJson::members(json)) {
        if (key == ruleKey)
            ruleText = raw;
    }
    const QJsonObject values = rule.toObject();
    for (const auto &[key, raw] : CheckInJson::members(ruleText)) {
        Q_UNUSED(raw);
        // A key such as "+7" or "07" reads as 7; "7 days" throws.
        const std::optional<qint64> days = CheckInJson::parseDecimal(key);
        if (!days)
            throw FormatError(
                QStringLiteral("CheckInSettings: rule key \"%1\" is not a decimal integer").arg(key));
        const std::optional<qint64> extra = CheckInJson::wholeNumber(values.value(key));
        if (!extra)
            throw FormatError(QStringLiteral("CheckInSettings: rule for \"%1\" is not an integer").arg(key));
        // A day count written twice ("7", "07") keeps its first place, like a map.
        auto it = std::find_if(s.continuousRule.begin(), s.continuousRule.end(),
                               [&](const auto &entry) { return entry.first == *days; });
        if (it != s.continuousRule.end())
            it->second = *extra;
        else
            s.continuousRule.append({*days, *extra});
    }
    return s;
}

QByteArray CheckInSettings::toJson() const
{
    QByteArray rules;
    for (const auto &[days, extra] : continuousRule) {
        if (!rules.isEmpty())
            rules += ',';
        // Day counts become quoted decimal keys. dailyPoints 5 with the rules (7,3) and (30,10)
        // gives {"daily_points":5,"continuous_rule":{"7":3,"30":10}}.
        rules += '"' + jsonNumber(days) + "\":" + jsonNumber(extra);
    }
    return "{\"daily_points\":" + jsonNumber(dailyPoints) + ",\"continuous_rule\":{" + rules + "}}";
}
