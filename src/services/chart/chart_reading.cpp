#include "services/chart/chart_reading.h"

#include "l10n/tr3.h"

#include <algorithm>

namespace ChartReading {

namespace {
// No stem or branch has a traditional form of its own: the same 22 characters
// serve simplified and traditional charts.
constexpr char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
constexpr char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戌亥";

constexpr Element kBranchElements[12] = {
    Element::Water, Element::Earth, Element::Wood,  Element::Wood,  Element::Earth, Element::Fire,
    Element::Fire,  Element::Earth, Element::Metal, Element::Metal, Element::Earth, Element::Water,
};

// Stem indexes: 0 甲 1 乙 2 丙 3 丁 4 戊 5 己 6 庚 7 辛 8 壬 9 癸.
const QList<int> kHidden[12] = {
    {9},       // 子 癸
    {5, 9, 7}, // 丑 己 癸 辛
    {0, 2, 4}, // 寅 甲 丙 戊
    {1},       // 卯 乙
    {4, 1, 9}, // 辰 戊 乙 癸
    {2, 6, 4}, // 巳 丙 庚 戊
    {3, 5},    // 午 丁 己
    {5, 3, 1}, // 未 己 丁 乙
    {6, 8, 4}, // 申 庚 壬 戊
    {7},       // 酉 辛
    {4, 7, 3}, // 戌 戊 辛 丁
    {8, 0},    // 亥 壬 甲
};

struct Names
{
    const char16_t *zh;
    const char16_t *zhHant;
    const char16_t *en;
};

QString pick(const Names &n, UiLanguage language)
{
    return tr3(language, QString::fromUtf16(n.zh), QString::fromUtf16(n.zhHant), QString::fromUtf16(n.en));
}

constexpr Names kElementNames[5] = {
    {u"木", u"木", u"Wood"}, {u"火", u"火", u"Fire"}, {u"土", u"土", u"Earth"},
    {u"金", u"金", u"Metal"}, {u"水", u"水", u"Water"},
};

constexpr Names kTenGodNames[10] = {
    {u"比肩", u"比肩", u"Friend"},
    {u"劫财", u"劫財", u"Rob Wealth"},
    {u"食神", u"食神", u"Eating God"},
    {u"伤官", u"傷官", u"Hurting Officer"},
    {u"偏财", u"偏財", u"Indirect Wealth"},
    {u"正财", u"正財", u"Direct Wealth"},
    {u"七杀", u"七殺", u"Seven Killings"},
    {u"正官", u"正官", u"Direct Officer"},
    {u"偏印", u"偏印", u"Indirect Resource"},
    {u"正印", u"正印", u"Direct Resource"},
};

// In the sexagenary order, one name per two pillars, each a short image and its element.
constexpr Names kNaYinNames[30] = {
    {u"海中金", u"海中金", u"Sea Metal"},           // 甲子 乙丑
    {u"炉中火", u"爐中火", u"Furnace Fire"},        // 丙寅 丁卯
    {u"大林木", u"大林木", u"Forest Wood"},         // 戊辰 己巳
    {u"路旁土", u"路旁土", u"Roadside Earth"},      // 庚午 辛未
    {u"剑锋金", u"劍鋒金", u"Sword Metal"},         // 壬申 癸酉
    {u"山头火", u"山頭火", u"Summit Fire"},         // 甲戌 乙亥
    {u"涧下水", u"澗下水", u"Ravine Water"},        // 丙子 丁丑
    {u"城头土", u"城頭土", u"Rampart Earth"},       // 戊寅 己卯
    {u"白蜡金", u"白蠟金", u"Wax Metal"},           // 庚辰 辛巳
    {u"杨柳木", u"楊柳木", u"Willow Wood"},         // 壬午 癸未
    {u"泉中水", u"泉中水", u"Spring Water"},        // 甲申 乙酉
    {u"屋上土", u"屋上土", u"Rooftop Earth"},       // 丙戌 丁亥
    {u"霹雳火", u"霹靂火", u"Thunder Fire"},        // 戊子 己丑
    {u"松柏木", u"松柏木", u"Pine Wood"},           // 庚寅 辛卯
    {u"长流水", u"長流水", u"River Water"},         // 壬辰 癸巳
    {u"沙中金", u"沙中金", u"Sand Metal"},          // 甲午 乙未
    {u"山下火", u"山下火", u"Foothill Fire"},       // 丙申 丁酉
    {u"平地木", u"平地木", u"Meadow Wood"},         // 戊戌 己亥
    {u"壁上土", u"壁上土", u"Wall Earth"},          // 庚子 辛丑
    {u"金箔金", u"金箔金", u"Gold Leaf Metal"},     // 壬寅 癸卯
    {u"覆灯火", u"覆燈火", u"Lamp Fire"},           // 甲辰 乙巳
    {u"天河水", u"天河水", u"Sky River Water"},     // 丙午 丁未
    {u"大驿土", u"大驛土", u"Highway Earth"},       // 戊申 己酉
    {u"钗钏金", u"釵釧金", u"Jewel Metal"},         // 庚戌 辛亥
    {u"桑柘木", u"桑柘木", u"Mulberry Wood"},       // 壬子 癸丑
    {u"大溪水", u"大溪水", u"Stream Water"},        // 甲寅 乙卯
    {u"沙中土", u"沙中土", u"Sand Earth"},          // 丙辰 丁巳
    {u"天上火", u"天上火", u"Sky Fire"},            // 戊午 己未
    {u"石榴木", u"石榴木", u"Pomegranate Wood"},    // 庚申 辛酉
    {u"大海水", u"大海水", u"Ocean Water"},         // 壬戌 癸亥
};

constexpr Element kNaYinElements[30] = {
    Element::Metal, Element::Fire,  Element::Wood,  Element::Earth, Element::Metal, Element::Fire,
    Element::Water, Element::Earth, Element::Metal, Element::Wood,  Element::Water, Element::Earth,
    Element::Fire,  Element::Wood,  Element::Water, Element::Metal, Element::Fire,  Element::Wood,
    Element::Earth, Element::Metal, Element::Fire,  Element::Water, Element::Earth, Element::Metal,
    Element::Wood,  Element::Water, Element::Earth, Element::Fire,  Element::Wood,  Element::Water,
};

bool validStem(int stem) { return stem >= 0 && stem < 10; }
bool validBranch(int branch) { return branch >= 0 && branch < 12; }
} // namespace

QChar stemChar(int stem) { return validStem(stem) ? QChar(kStems[stem]) : QChar(); }
QChar branchChar(int branch) { return validBranch(branch) ? QChar(kBranches[branch]) : QChar(); }

int stemIndex(QChar c)
{
    for (int i = 0; i < 10; ++i) {
        if (c == QChar(kStems[i]))
            return i;
    }
    return -1;
}

int branchIndex(QChar c)
{
    for (int i = 0; i < 12; ++i) {
        if (c == QChar(kBranches[i]))
            return i;
    }
    return -1;
}

std::optional<Chart> readEightCharacters(const QString &text)
{
    // Each stem directly followed by a branch is a pillar, wherever it stands: the
    // server follows English pillars with their romanisation, other texts may label
    // them. Stems and branches are apart, so pillars never overlap.
    QList<Pillar> found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const Pillar pillar{stemIndex(text.at(i)), branchIndex(text.at(i + 1))};
        if (pillar.stem < 0 || pillar.branch < 0)
            continue;
        if (jiaziIndex(pillar) < 0)
            return std::nullopt;
        found << pillar;
        ++i;
    }
    if (found.size() != 4)
        return std::nullopt;
    Chart chart;
    std::copy(found.cbegin(), found.cend(), chart.pillars.begin());
    return chart;
}

Element stemElement(int stem) { return Element(validStem(stem) ? stem / 2 : 0); }
bool stemIsYang(int stem) { return stem % 2 == 0; }
Element branchElement(int branch) { return validBranch(branch) ? kBranchElements[branch] : Element::Wood; }
QList<int> hiddenStems(int branch) { return validBranch(branch) ? kHidden[branch] : QList<int>{}; }

TenGod tenGod(int dayStem, int stem)
{
    // Steps along the generating cycle from the day master's element: 0 same,
    // 1 it generates, 2 it controls, 3 controls it, 4 generates it.
    const int relation = (int(stemElement(stem)) - int(stemElement(dayStem)) + 5) % 5;
    const bool samePolarity = stemIsYang(stem) == stemIsYang(dayStem);
    return TenGod(relation * 2 + (samePolarity ? 0 : 1));
}

int jiaziIndex(Pillar pillar)
{
    if (!validStem(pillar.stem) || !validBranch(pillar.branch) || pillar.stem % 2 != pillar.branch % 2)
        return -1;
    // The n with n ≡ stem (mod 10) and n ≡ branch (mod 12).
    return ((6 * pillar.stem - 5 * pillar.branch) % 60 + 60) % 60;
}

int naYinIndex(Pillar pillar)
{
    const int n = jiaziIndex(pillar);
    return n < 0 ? -1 : n / 2;
}

Element naYinElement(int naYin) { return naYin >= 0 && naYin < 30 ? kNaYinElements[naYin] : Element::Wood; }

std::array<int, 5> elementCounts(const Chart &chart)
{
    std::array<int, 5> counts{};
    for (const Pillar &p : chart.pillars) {
        ++counts[int(stemElement(p.stem))];
        ++counts[int(branchElement(p.branch))];
    }
    return counts;
}

QString elementName(Element element, UiLanguage language) { return pick(kElementNames[int(element)], language); }
QString tenGodName(TenGod god, UiLanguage language) { return pick(kTenGodNames[int(god)], language); }

QString naYinName(int naYin, UiLanguage language)
{
    return naYin >= 0 && naYin < 30 ? pick(kNaYinNames[naYin], language) : QString();
}

} // namespace ChartReading
