/*
 * Builds a Markdown interpretation of a dream from a fixed symbol table and the dreamer's chart.
 * interpret finds up to four symbols whose keywords occur in the lower-cased dream. It then writes
 * five sections in order: title, retelling, symbols, a comparison with the chart's favourable
 * element, and advice. Every sentence comes in a Chinese and an English form, and tr picks one by
 * language. Nothing is kept between calls.
 */
#include "dream/dream_writer.h"

#include "ai/reading_texts.h"
#include "bazi/bazi_names.h"

#include <QStringList>
#include <array>

namespace DreamWriter {

namespace {

// One entry of the table: keywords to match, a display name and a meaning in each language, and an
// element number compared with the chart's favourable element.
struct Symbol
{
    std::array<const char16_t *, 10> words; // matched in lower case; unused slots are null
    const char16_t *nameZh;
    const char *nameEn;
    const char16_t *meaningZh;
    const char *meaningEn;
    int element;
};

// Table order, not order in the dream, decides which symbols win when more than four match and the
// order they are listed in; e.g. "a snake by the river" lists Water, then Snake.
const Symbol kSymbols[] = {
    {{u"水", u"河", u"海", u"雨", u"游泳", u"water", u"river", u"sea", u"rain", u"swim"},
     u"水",
     "Water",
     u"水主财也主智，清水预示财源与灵感，浊水提醒情绪需要疏导。",
     "Water stands for wealth and wisdom: clear water foretells income and inspiration, muddy water asks you "
     "to let "
     "feelings flow.",
     4},
    {{u"火", u"燃烧", u"燃燒", u"fire", u"burn", u"flame"},
     u"火",
     "Fire",
     u"火象征热情与名声，火势旺盛主事业兴旺，失控之火则提醒防范口舌是非。",
     "Fire stands for passion and reputation: a bright fire means thriving work, a fire out of control warns "
     "of "
     "quarrels.",
     1},
    {{u"蛇", u"snake", u"serpent"},
     u"蛇",
     "Snake",
     u"蛇为小龙，主智慧与转变，也可能暗示身边有需要提防的人。",
     "The snake is the little dragon: wisdom and change, and sometimes a person nearby to watch.",
     1},
    {{u"龙", u"龍", u"dragon"},
     u"龙",
     "Dragon",
     u"梦见龙是大吉之兆，预示贵人相助、运势上扬。",
     "A dragon is a most auspicious sign: helpful people appear and fortune rises.",
     2},
    {{u"飞", u"飛", u"fly", u"flying"},
     u"飞翔",
     "Flying",
     u"梦中飞翔表示渴望突破束缚，近期志向高远、心情舒展。",
     "Flying shows a wish to break free; your ambitions are high and your mood open.",
     0},
    {{u"掉", u"坠", u"墜", u"摔", u"fall", u"falling"},
     u"坠落",
     "Falling",
     u"坠落多与不安全感有关，提醒放慢脚步、稳住根基。",
     "Falling is tied to insecurity: slow down and steady your footing.",
     2},
    {{u"牙", u"teeth", u"tooth"},
     u"牙齿",
     "Teeth",
     u"掉牙传统上与家人健康相关，宜多关心长辈。",
     "Losing teeth is traditionally linked to the family's health: look after your elders.",
     3},
    {{u"死", u"去世", u"death", u"dead", u"die"},
     u"死亡",
     "Death",
     u"梦见死亡往往象征旧事结束、新阶段开始，并非凶兆。",
     "Death in a dream usually means an old chapter closing and a new one opening, not a bad omen.",
     3},
    {{u"钱", u"錢", u"金子", u"money", u"gold", u"coin"},
     u"钱财",
     "Money",
     u"钱财入梦，提醒理财有道，正财可期，偏财宜慎。",
     "Money in a dream asks for careful budgeting: steady income is likely, windfalls less so.",
     3},
    {{u"追", u"chase", u"chased"},
     u"被追赶",
     "Being chased",
     u"被追赶说明有压力或逃避的事情，直面问题反而能化解。",
     "Being chased points to pressure or something avoided; facing it is what resolves it.",
     4},
    {{u"考试", u"考試", u"exam", u"test"},
     u"考试",
     "Exam",
     u"考试梦反映对评价的在意，近期宜做好准备、稳扎稳打。",
     "An exam dream reflects worry about being judged; prepare well and proceed steadily.",
     0},
    {{u"吵架", u"争吵", u"爭吵", u"argu", u"quarrel", u"fight"},
     u"争吵",
     "Quarrel",
     u"梦中争吵多是白天压抑情绪的释放，提醒与人相处时多些包容。",
     "Quarrelling in a dream releases feelings held back by day; meet others with more patience.",
     1},
    {{u"陌生人", u"stranger"},
     u"陌生人",
     "Stranger",
     u"陌生人代表未知的机遇或自己尚未认识的一面。",
     "A stranger stands for unknown chances or a side of yourself not yet met.",
     4},
    {{u"山", u"mountain"},
     u"山",
     "Mountain",
     u"登山主步步高升，山势险峻则提醒量力而行。",
     "Climbing a mountain means steady progress; a steep one asks you to know your limits.",
     2},
    {{u"树", u"樹", u"tree", u"forest"},
     u"树木",
     "Trees",
     u"树木繁茂象征生机与成长，事业家庭皆有向上之势。",
     "Thriving trees mean growth: work and family are both on the rise.",
     0},
    {{u"鱼", u"魚", u"fish"},
     u"鱼",
     "Fish",
     u"鱼与“余”同音，象征年年有余、收获丰足。",
     "Fish sounds like \"surplus\" in Chinese: abundance and plenty.",
     4},
    {{u"婚", u"wedding", u"marry"},
     u"婚礼",
     "Wedding",
     u"梦见婚礼象征结合与承诺，也预示合作顺利。",
     "A wedding stands for union and commitment, and for partnerships going well.",
     1},
    {{u"孩子", u"婴儿", u"嬰兒", u"baby", u"child"},
     u"孩子",
     "Child",
     u"孩子象征新的开始与希望，计划可以着手启动。",
     "A child stands for new beginnings and hope: a good time to start plans.",
     0},
};

// A thin wrapper, so each bilingual choice reads as one call.
QString tr(Lang lang, const QString &zh, const QString &en)
{
    return Language::pick(lang, zh, en);
}

} // namespace

QString interpret(const QString &dream, const ChartReading &c, Lang lang)
{
    // Keywords are matched as substrings of the lower-cased text, so "argu" covers both "argue"
    // and "argument", while Chinese keywords match unchanged.
    const QString lower = dream.toLower();
    QList<const Symbol *> found;
    for (const Symbol &s : kSymbols) {
        for (const char16_t *w : s.words) {
            // The break stops at the first matching keyword, so a symbol is added once however
            // many of its words occur.
            if (w && lower.contains(QString::fromUtf16(w))) {
                found.append(&s);
                break;
            }
        }
        // The check runs after each symbol, so at most four are collected and later table entries
        // are not examined.
        if (found.size() >= 4)
            break;
    }

    // An empty chart name falls back to a generic form of address.
    const QString who = c.name.isEmpty() ? tr(lang, QStringLiteral("您"), QStringLiteral("You")) : c.name;
    QStringList parts;
    parts << tr(lang, QStringLiteral("# %1的梦境解析").arg(who),
                QStringLiteral("# Dream Interpretation for %1").arg(who));
    // The retelling is the trimmed dream, cut to 300 characters, with newlines turned into spaces
    // so the Markdown quote after "> " stays on one line.
    QString retold = dream.trimmed().left(300);
    retold.replace(QLatin1Char('\n'), QLatin1Char(' '));
    parts << tr(lang, QStringLiteral("## 梦境回顾"), QStringLiteral("## The Dream")) +
                 QStringLiteral("\n\n> ") + retold;

    QStringList symbolLines;
    for (const Symbol *s : found) {
        symbolLines << tr(lang,
                          QStringLiteral("- **%1**：%2")
                              .arg(QString::fromUtf16(s->nameZh), QString::fromUtf16(s->meaningZh)),
                          QStringLiteral("- **%1**: %2")
                              .arg(QString::fromUtf8(s->nameEn), QString::fromUtf8(s->meaningEn)));
    }
    // When no symbol is found, the section still gets one line, so it is never empty.
    if (symbolLines.isEmpty())
        symbolLines << tr(
            lang, QStringLiteral("梦中没有特别突出的传统意象，它更多映照着您近来的心境与日常的牵挂。"),
            QStringLiteral("The dream holds no strong traditional symbol; it mirrors your recent mood "
                           "and everyday concerns."));
    parts << tr(lang, QStringLiteral("## 梦中意象"), QStringLiteral("## Symbols")) + QStringLiteral("\n\n") +
                 symbolLines.join(QLatin1Char('\n'));

    QString chartText =
        tr(lang,
           QStringLiteral("您的日主属%1，喜用神为%2。")
               .arg(BaziNames::elementChar(c.dayElement), BaziNames::elementChar(c.favourable)),
           QStringLiteral("Your day master is %1 and your useful element is %2. ")
               .arg(BaziNames::elementName(c.dayElement, lang), BaziNames::elementName(c.favourable, lang)));
    // Any found symbol carrying the chart's favourable element chooses the good-sign sentence;
    // with no symbols, the other sentence is always used.
    const bool favourableSign =
        std::any_of(found.begin(), found.end(), [&](const Symbol *s) { return s->element == c.favourable; });
    chartText +=
        favourableSign
            ? tr(lang, QStringLiteral("梦中意象与喜用神相合，是吉兆，近期可以积极把握机会。"),
                 QStringLiteral("The dream's symbols match your useful element, a good sign: take the "
                                "chances that come."))
            : tr(lang, QStringLiteral("梦中意象与喜用神关系不大，宜以平常心看待，重在调整作息与心态。"),
                 QStringLiteral("The symbols have little to do with your useful element; take the dream "
                                "calmly and look after your rest and mood."));
    parts << tr(lang, QStringLiteral("## 结合八字"), QStringLiteral("## In Light of Your Chart")) +
                 QStringLiteral("\n\n") + chartText;
    // The advice starts with the favourable element's luck text from ReadingTexts and ends with
    // the same closing line every time.
    parts << tr(lang, QStringLiteral("## 化解与建议"), QStringLiteral("## Advice")) + QStringLiteral("\n\n") +
                 ReadingTexts::luck(c.favourable, lang) + QLatin1Char(' ') +
                 tr(lang, QStringLiteral("《庄子》云：“至人无梦。”心安则梦安，睡前静坐片刻，有助于安神。"),
                    QStringLiteral(
                        "Zhuangzi says the perfected person does not dream: a quiet mind brings quiet "
                        "nights, so sit still for a while before sleep."));
    // Sections are separated by blank lines.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace DreamWriter
