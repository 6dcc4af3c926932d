#pragma once

#include "bazi/bazi_calculator.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

// What the writers know about a chart sent back to the server as text: the
// pillars read from the eight characters, the element counts, and the day
// master's strength with the element that balances it. Elements are numbered
// 0 木, 1 火, 2 土, 3 金, 4 水.
struct ChartReading
{
    QString name;
    bool male = true;
    QString eightCharacters;
    QString solarDate;
    QString lunarDate;
    QString zodiac;
    std::optional<std::array<Pillar, 4>> pillars;
    std::array<int, 5> counts{};
    bool countsKnown = false;

    int dayStem = -1;   // -1 when the pillars are unknown
    int dayElement = 2; // earth when unknown: the centre
    int strongest = 2;
    int weakest = 2;
    bool dayMasterStrong = false;
    int favourable = 2;

    // Keys: "name", "gender", "userInfo" or "eight_characters", "wuxing",
    // "solar_date", "lunar_date", "zodiac".
    static ChartReading fromFields(const QJsonObject &fields);
    static ChartReading from(const QString &name, const QString &gender, const QString &eightCharacters,
                             const QString &wuxing);

    static std::optional<std::array<Pillar, 4>> parsePillars(const QString &text);
    // "木:2,火:1,..."; none unless all five elements are found.
    static std::optional<std::array<int, 5>> parseCounts(const QString &text);
    static bool isMale(const QString &gender);
};
