/*
 * Turns stem, branch and element indices into Chinese, pinyin and English names, and builds the
 * element tally and the lunar-date text of a chart. Each lookup reduces its index modulo the table
 * size, so any non-negative index picks a valid entry. lunarDateText combines the year pillar of
 * the lunar year with month and day names built by the two private helpers.
 */
#include "bazi/bazi_names.h"

#include <QStringList>

namespace BaziNames {

namespace {

const QString kStems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
const QString kBranches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
const QString kElements = QStringLiteral("木火土金水");
const char *const kStemPinyin[] = {"Jia", "Yi", "Bing", "Ding", "Wu", "Ji", "Geng", "Xin", "Ren", "Gui"};
const char *const kBranchPinyin[] = {"Zi", "Chou", "Yin",  "Mao", "Chen", "Si",
                                     "Wu", "Wei",  "Shen", "You", "Xu",   "Hai"};
const char *const kElementEn[] = {"Wood", "Fire", "Earth", "Metal", "Water"};
const char *const kAnimalEn[] = {"Rat",   "Ox",   "Tiger",  "Rabbit",  "Dragon", "Snake",
                                 "Horse", "Goat", "Monkey", "Rooster", "Dog",    "Pig"};
const QString kAnimalZh = QStringLiteral("鼠牛虎兔龙蛇马羊猴鸡狗猪");
const char *const kAnimalPinyin[] = {"Shu", "Niu",  "Hu",  "Tu", "Long", "She",
                                     "Ma",  "Yang", "Hou", "Ji", "Gou",  "Zhu"};
// Indexed by branch; each value is an element number in the order given in the header.
const int kBranchElement[] = {4, 2, 0, 0, 2, 1, 1, 2, 3, 3, 2, 4};
const char *const kMonthEn[] = {"1st", "2nd", "3rd", "4th",  "5th",  "6th",
                                "7th", "8th", "9th", "10th", "11th", "12th"};

QString lunarMonthZh(int month)
{
    static const QStringList names{QStringLiteral("正"), QStringLiteral("二"), QStringLiteral("三"),
                                   QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                   QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九"),
                                   QStringLiteral("十"), QStringLiteral("冬"), QStringLiteral("腊")};
    // A month outside 1..12 gets an empty name, because QStringList::value returns an empty
    // string, followed by 月.
    return names.value(month - 1) + QStringLiteral("月");
}

QString lunarDayZh(int day)
{
    static const QString digits = QStringLiteral("一二三四五六七八九十");
    // Expects a day from 1 to 30. For example, 10 gives 初十, 15 gives 十五, 20 gives 二十, 23 gives 廿三
    // and 30 gives 三十.
    if (day <= 10)
        return QStringLiteral("初") + digits[day - 1];
    if (day < 20)
        return QStringLiteral("十") + digits[day - 11];
    if (day == 20)
        return QStringLiteral("二十");
    if (day < 30)
        return QStringLiteral("廿") + digits[day - 21];
    return QStringLiteral("三十");
}

} // namespace

QString stem(int index)
{
    return kStems.at(index % 10);
}

QString branch(int index)
{
    return kBranches.at(index % 12);
}

QString pillar(const Pillar &p)
{
    return stem(p.stem) + branch(p.branch);
}

QString pillarPinyin(const Pillar &p)
{
    return QString::fromLatin1(kStemPinyin[p.stem % 10]) + QLatin1Char(' ') +
           QString::fromLatin1(kBranchPinyin[p.branch % 12]);
}

int stemElement(int stem)
{
    // Stems pair up by element: 甲 and 乙 give 0, 丙 and 丁 give 1, and so on; for example, 5 (己)
    // gives 2 (土).
    return (stem % 10) / 2;
}

int branchElement(int branch)
{
    return kBranchElement[branch % 12];
}

bool stemIsYang(int stem)
{
    // The even stems, 甲 丙 戊 庚 壬, are yang.
    return stem % 2 == 0;
}

QString elementChar(int element)
{
    return kElements.at(element % 5);
}

QString elementName(int element, Lang lang)
{
    if (lang == Lang::En)
        return QString::fromLatin1(kElementEn[element % 5]);
    return elementChar(element);
}

QString zodiac(int branch, Lang lang)
{
    const QString animal(kAnimalZh.at(branch % 12));
    if (lang == Lang::En)
        return QStringLiteral("%1 (%2, %3)")
            .arg(QString::fromLatin1(kAnimalEn[branch % 12]), animal,
                 QString::fromLatin1(kAnimalPinyin[branch % 12]));
    return Language::pick(lang, animal, QString());
}

std::array<int, 5> elementCounts(const FourPillars &p)
{
    std::array<int, 5> counts{};
    // There are eight characters in all, so the counts always sum to 8.
    for (const Pillar &x : {p.year, p.month, p.day, p.hour}) {
        ++counts[size_t(stemElement(x.stem))];
        ++counts[size_t(branchElement(x.branch))];
    }
    return counts;
}

QString wuxingText(const std::array<int, 5> &counts)
{
    QStringList parts;
    for (int e = 0; e < 5; ++e)
        parts << elementChar(e) + QLatin1Char(':') + QString::number(counts[size_t(e)]);
    return parts.join(QLatin1Char(','));
}

Pillar yearPillar(int year)
{
    // Adding 60 keeps the index non-negative for years before 4. Example: 2024 gives index 40,
    // which is stem 0 and branch 4, 甲辰.
    const int index = ((year - 4) % 60 + 60) % 60;
    return Pillar{index % 10, index % 12};
}

QString lunarDateText(const LunarDate &lunar, const Pillar &hour, Lang lang)
{
    // Rejects months outside 1..12 and days outside 1..30, the ranges the two name helpers expect.
    if (lunar.month < 1 || lunar.month > 12 || lunar.day < 1 || lunar.day > 30)
        return {};
    const Pillar year = yearPillar(lunar.year);
    const QString monthZh = (lunar.leapMonth ? QStringLiteral("闰") : QString()) + lunarMonthZh(lunar.month);
    if (lang == Lang::En) {
        // The first arg fills %1 to %5, the int fills %6 and the last arg fills %7 to %9, because
        // each arg call replaces the lowest markers left. (month + 11) % 12 equals month − 1 for
        // months 1..12.
        return QStringLiteral("Lunar year %1 (%2), %3%4 month (%5), day %6 (%7), %8 hour (%9时)")
            .arg(pillarPinyin(year), pillar(year), lunar.leapMonth ? QStringLiteral("leap ") : QString(),
                 QString::fromLatin1(kMonthEn[(lunar.month + 11) % 12]), monthZh)
            .arg(lunar.day)
            .arg(lunarDayZh(lunar.day), QString::fromLatin1(kBranchPinyin[hour.branch % 12]),
                 branch(hour.branch));
    }
    const QString text = QStringLiteral("农历%1年%2%3 %4时")
                             .arg(pillar(year), monthZh, lunarDayZh(lunar.day), branch(hour.branch));
    return Language::pick(lang, text, QString());
}

} // namespace BaziNames
