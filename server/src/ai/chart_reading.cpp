/*
 * Turns chart fields sent back as text into a ChartReading. from parses the pillars and element
 * counts, and it fills the counts from the pillars when the count text is incomplete. It then
 * derives the day element, the strongest and weakest elements, the day master's strength and the
 * favourable element. fromFields reads the strings from a JSON object and adds the dates and
 * zodiac.
 */
#include "ai/chart_reading.h"

#include "bazi/bazi_names.h"

#include <QRegularExpression>

namespace {

const QString kStems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
const QString kBranches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
const QString kElements = QStringLiteral("木火土金水");

} // namespace

std::optional<std::array<Pillar, 4>> ChartReading::parsePillars(const QString &text)
{
    std::array<Pillar, 4> pillars{};
    int found = 0;
    // Looks for a stem character directly followed by a branch character and ignores other text.
    // After a match the branch is skipped, so pillars never overlap, and only the first four are
    // kept.
    for (qsizetype i = 0; i + 1 < text.size() && found < 4; ++i) {
        const qsizetype stem = kStems.indexOf(text[i]);
        const qsizetype branch = kBranches.indexOf(text[i + 1]);
        if (stem >= 0 && branch >= 0) {
            pillars[size_t(found++)] = Pillar{int(stem), int(branch)};
            ++i;
        }
    }
    if (found < 4)
        return std::nullopt;
    return pillars;
}

std::optional<std::array<int, 5>> ChartReading::parseCounts(const QString &text)
{
    static const QRegularExpression part(QStringLiteral("([木火土金水])\\s*[:：]\\s*(\\d+)"));
    std::array<int, 5> counts{};
    std::array<bool, 5> seen{};
    auto it = part.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype e = kElements.indexOf(m.captured(1));
        // The element index is valid because the pattern captures only the five element
        // characters. Counts above 99 are capped, and a repeated element keeps its last value.
        counts[size_t(e)] = std::min(m.captured(2).toInt(), 99);
        seen[size_t(e)] = true;
    }
    for (bool s : seen) {
        if (!s)
            return std::nullopt;
    }
    return counts;
}

bool ChartReading::isMale(const QString &gender)
{
    // The app sends 男/女 whatever the chart's language; other clients may send words or 0/1.
    // Anything unrecognised reads as a man's chart, as before.
    const QString g = gender.trimmed().toLower();
    static const QStringList female{QStringLiteral("女"), QStringLiteral("女性"), QStringLiteral("female"),
                                    QStringLiteral("f"), QStringLiteral("woman"), QStringLiteral("0")};
    return !female.contains(g);
}

ChartReading ChartReading::from(const QString &name, const QString &gender, const QString &eightCharacters,
                                const QString &wuxing)
{
    ChartReading r;
    r.name = name.trimmed();
    r.male = isMale(gender);
    r.eightCharacters = eightCharacters.trimmed();
    r.pillars = parsePillars(eightCharacters);
    if (auto counts = parseCounts(wuxing)) {
        r.counts = *counts;
        r.countsKnown = true;
    } else if (r.pillars) {
        const auto &p = *r.pillars;
        r.counts = BaziNames::elementCounts(FourPillars{p[0], p[1], p[2], p[3], {}});
        r.countsKnown = true;
    }
    if (r.pillars) {
        r.dayStem = (*r.pillars)[2].stem;
        r.dayElement = BaziNames::stemElement(r.dayStem);
    }
    if (r.countsKnown) {
        // Ties go to the lowest element index, because max_element and min_element return the
        // first extreme.
        r.strongest = int(std::max_element(r.counts.begin(), r.counts.end()) - r.counts.begin());
        r.weakest = int(std::min_element(r.counts.begin(), r.counts.end()) - r.counts.begin());
    }
    // Strong when the day master's own element and the one that feeds it hold
    // half of the chart or more.
    const int d = r.dayElement;
    const int feeder = (d + 4) % 5;
    // With no pillars and no counts, d stays 2 and all counts are 0. The chart then reads as weak,
    // and lower(1, 2) returns 1 on the tie.
    r.dayMasterStrong = r.counts[size_t(d)] + r.counts[size_t(feeder)] >= 4;
    // Returns the element with the smaller count, preferring a when the counts are equal.
    auto lower = [&](int a, int b) { return r.counts[size_t(a)] <= r.counts[size_t(b)] ? a : b; };
    // A strong day master is balanced by what it produces or masters; a weak
    // one by what feeds it or by its own element.
    r.favourable = r.dayMasterStrong ? lower((d + 1) % 5, (d + 2) % 5) : lower(feeder, d);
    return r;
}

ChartReading ChartReading::fromFields(const QJsonObject &fields)
{
    auto text = [&](const char *key) { return fields.value(QLatin1String(key)).toString(); };
    // userInfo takes precedence; eight_characters is used only when userInfo is empty or missing.
    QString chars = text("userInfo");
    if (chars.isEmpty())
        chars = text("eight_characters");
    ChartReading r = from(text("name"), text("gender"), chars, text("wuxing"));
    r.solarDate = text("solar_date").trimmed();
    r.lunarDate = text("lunar_date").trimmed();
    r.zodiac = text("zodiac").trimmed();
    return r;
}
