/*
 * Builds the JSON chart reply from the request's input and the computed pillars, with display text
 * in the requested language. The dates, eight characters, day master and zodiac take an English or
 * a Chinese form. The "pillars" object always holds bare Chinese characters.
 */
#include "bazi/chart_formatter.h"

#include "bazi/bazi_names.h"

#include <QJsonObject>
#include <QLocale>
#include <QStringList>

namespace ChartFormatter {

QString eightCharacters(const FourPillars &p, Lang lang)
{
    QStringList chars;
    QStringList pinyin;
    // The order is year, month, day, hour; in English, for example, "庚午 己卯 丙午 壬辰 (Geng Wu, Ji Mao,
    // Bing Wu, Ren Chen)".
    for (const Pillar &x : {p.year, p.month, p.day, p.hour}) {
        chars << BaziNames::pillar(x);
        pinyin << BaziNames::pillarPinyin(x);
    }
    const QString text = chars.join(QLatin1Char(' '));
    if (lang == Lang::En)
        return text + QStringLiteral(" (") + pinyin.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

QJsonObject format(const ChartInput &in, const FourPillars &p, Lang lang)
{
    // The C locale keeps English month names whatever the server's locale, giving the day, the
    // full month name, the year and then the time. The Chinese form prints the month and day
    // without leading zeros.
    const QString solar = lang == Lang::En
                              ? QLocale::c().toString(in.birthDate, QStringLiteral("d MMMM yyyy")) +
                                    QStringLiteral(", ") + in.birthTime.toString(QStringLiteral("HH:mm"))
                              : QStringLiteral("%1年%2月%3日 %4")
                                    .arg(in.birthDate.year())
                                    .arg(in.birthDate.month())
                                    .arg(in.birthDate.day())
                                    .arg(in.birthTime.toString(QStringLiteral("HH:mm")));
    const int dayElement = BaziNames::stemElement(p.day.stem);
    // Example: day stem 2 (丙) has element 1 and is even, so English gives "Yang Fire (丙)" and
    // Chinese gives "丙火".
    const QString dayMaster =
        lang == Lang::En
            ? QStringLiteral("%1 %2 (%3)")
                  .arg(BaziNames::stemIsYang(p.day.stem) ? QStringLiteral("Yang") : QStringLiteral("Yin"),
                       BaziNames::elementName(dayElement, lang), BaziNames::stem(p.day.stem))
            : BaziNames::stem(p.day.stem) + BaziNames::elementChar(dayElement);
    // "wuxing" counts all eight characters, and "zodiac" uses the year pillar's branch.
    return QJsonObject{
        {QStringLiteral("name"), in.name},
        {QStringLiteral("gender"),
         Language::pick(lang, in.male ? QStringLiteral("男") : QStringLiteral("女"),
                        in.male ? QStringLiteral("Male") : QStringLiteral("Female"))},
        {QStringLiteral("birth_date"), in.birthDate.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("birth_time"), in.birthTime.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("city"), in.city},
        {QStringLiteral("language"), Language::code(lang)},
        {QStringLiteral("lunar_date"), BaziNames::lunarDateText(p.lunar, p.hour, lang)},
        {QStringLiteral("solar_date"), solar},
        {QStringLiteral("eight_characters"), eightCharacters(p, lang)},
        {QStringLiteral("zodiac"), BaziNames::zodiac(p.year.branch, lang)},
        {QStringLiteral("wuxing"), BaziNames::wuxingText(BaziNames::elementCounts(p))},
        {QStringLiteral("day_master"), dayMaster},
        {QStringLiteral("pillars"), QJsonObject{{QStringLiteral("year"), BaziNames::pillar(p.year)},
                                                {QStringLiteral("month"), BaziNames::pillar(p.month)},
                                                {QStringLiteral("day"), BaziNames::pillar(p.day)},
                                                {QStringLiteral("hour"), BaziNames::pillar(p.hour)}}},
    };
}

} // namespace ChartFormatter
