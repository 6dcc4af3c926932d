#pragma once

#include "bazi/bazi_calculator.h"
#include "l10n/language.h"

#include <QJsonObject>

struct ChartInput
{
    QString name;
    QDate birthDate;
    QTime birthTime;
    QString city;
    bool male = true;
    int world = 2; // 2 China, 1 elsewhere
};

// The chart reply: every field the app reads ("lunar_date", "solar_date",
// "eight_characters", "zodiac", "wuxing") and a few more, in one language.
// The request names no time zone: the birth date and time are taken as China
// Standard Time (UTC+8), whatever "world" or "city" say, and the solar date
// repeats them as given.
namespace ChartFormatter {

QJsonObject format(const ChartInput &input, const FourPillars &pillars, Lang lang);
// "庚午 己卯 丙午 壬辰", with pinyin after it in English.
QString eightCharacters(const FourPillars &pillars, Lang lang);

} // namespace ChartFormatter
