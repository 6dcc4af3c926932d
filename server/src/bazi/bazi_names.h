#pragma once

#include "bazi/bazi_calculator.h"
#include "l10n/language.h"

#include <QString>
#include <array>

// Names of stems, branches, elements and animals, and the element counts of a
// chart. Elements are numbered in the app's order: 0 木, 1 火, 2 土, 3 金, 4 水.
namespace BaziNames {

QString stem(int index);   // 甲 .. 癸
QString branch(int index); // 子 .. 亥
QString pillar(const Pillar &p);
QString pillarPinyin(const Pillar &p); // "Jia Zi"
int stemElement(int stem);
int branchElement(int branch);
bool stemIsYang(int stem);

QString elementChar(int element); // 木 火 土 金 水
QString elementName(int element, Lang lang);
QString zodiac(int branch, Lang lang); // "龙"; "Dragon (龙, Long)" in English

// Element counts of the eight characters (each branch by its main element).
std::array<int, 5> elementCounts(const FourPillars &pillars);
// "木:n,火:n,土:n,金:n,水:n"
QString wuxingText(const std::array<int, 5> &counts);

// The pillar of a year counted from 立春 or from the lunar new year alike.
Pillar yearPillar(int year);
// "农历甲辰年正月初一 午时"; in English with pinyin and the characters; empty
// for an empty date.
QString lunarDateText(const LunarDate &lunar, const Pillar &hour, Lang lang);

} // namespace BaziNames
