#pragma once

#include "l10n/app_localizations.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// What a chart's eight characters say by the classic tables alone: elements,
// polarity, hidden stems, ten gods, na yin and element counts. No calendar
// arithmetic: the server's pillars are taken as they are, or not at all.
//
// Stems are numbered 0 甲 .. 9 癸, branches 0 子 .. 11 亥, elements in the
// generating order 0 Wood, 1 Fire, 2 Earth, 3 Metal, 4 Water.
namespace ChartReading {

enum class Element { Wood = 0, Fire, Earth, Metal, Water };

// The ten gods in their usual order: pairs of (same polarity, other polarity).
enum class TenGod {
    Friend = 0, // 比肩
    RobWealth, // 劫财
    EatingGod, // 食神
    HurtingOfficer, // 伤官
    IndirectWealth, // 偏财
    DirectWealth, // 正财
    SevenKillings, // 七杀
    DirectOfficer, // 正官
    IndirectResource, // 偏印
    DirectResource, // 正印
};

struct Pillar
{
    int stem = 0;
    int branch = 0;
    bool operator==(const Pillar &) const = default;
};

// Year, month, day, hour.
struct Chart
{
    std::array<Pillar, 4> pillars;
    int dayMaster() const { return pillars[2].stem; }
    bool operator==(const Chart &) const = default;
};

inline constexpr int kDayPillar = 2;

// The four pillars of a text such as "庚午 己卯 丙子 壬辰" or "戊辰 丁巳 丁卯 辛亥 (Wu Chen,
// ...)": exactly four stems each directly followed by a branch, wherever they stand in
// the text, in their order. More or fewer, or a pair that is not one of the sixty (a
// yang stem on a yin branch), reads as none.
std::optional<Chart> readEightCharacters(const QString &text);

QChar stemChar(int stem);
QChar branchChar(int branch);
// -1 when the character is not a stem (branch).
int stemIndex(QChar c);
int branchIndex(QChar c);

Element stemElement(int stem);
bool stemIsYang(int stem);
Element branchElement(int branch);
// Main stem first, then the middle and residual ones where the branch has them.
QList<int> hiddenStems(int branch);

// The relation of `stem` to the day master `dayStem`.
TenGod tenGod(int dayStem, int stem);

// 0..59 in the sexagenary order (甲子 0, 乙丑 1, ... 癸亥 59); -1 for a pair of
// mixed polarity, which never occurs.
int jiaziIndex(Pillar pillar);
// 0..29: each na yin covers two consecutive pillars (甲子 and 乙丑 share 海中金).
int naYinIndex(Pillar pillar);
Element naYinElement(int naYin);

// Each of the eight characters counts once by its own element: a stem by its
// element, a branch by its main element. Hidden stems are not counted, so the
// counts always add up to eight, as the chart's own characters do.
std::array<int, 5> elementCounts(const Chart &chart);

QString elementName(Element element, UiLanguage language);
QString tenGodName(TenGod god, UiLanguage language);
QString naYinName(int naYin, UiLanguage language);

} // namespace ChartReading
