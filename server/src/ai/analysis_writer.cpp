/*
 * Builds Markdown text from a ChartReading in the chosen language. chartAnalysis joins a title,
 * eight numbered sections and a closing quote. answer picks one topic from keywords in a question
 * and wraps the matching advice in a heading, a chart summary and fixed tips. Each bilingual
 * phrase goes through tr, and most section bodies come from ReadingTexts, looked up by the
 * reading's day stem, day element, weakest or favourable element. Nothing is kept between calls.
 */
#include "ai/analysis_writer.h"

#include "ai/reading_texts.h"
#include "bazi/bazi_names.h"

#include <QStringList>

namespace AnalysisWriter {

namespace {

// Takes the Chinese text first and the English second; Language::pick decides which one is
// returned.
QString tr(Lang lang, const QString &zh, const QString &en)
{
    return Language::pick(lang, zh, en);
}

// Lists the five counts in element order 0 to 4. English gives each element's name, a space and
// its count, joined by commas. Other languages give the element character directly followed by its
// count, joined by 、.
QString elementList(const ChartReading &c, Lang lang)
{
    QStringList parts;
    for (int e = 0; e < 5; ++e) {
        parts << (lang == Lang::En
                      ? QStringLiteral("%1 %2").arg(BaziNames::elementName(e, lang)).arg(c.counts[size_t(e)])
                      : BaziNames::elementChar(e) + QString::number(c.counts[size_t(e)]));
    }
    return parts.join(lang == Lang::En ? QStringLiteral(", ") : QStringLiteral("、"));
}

QString overview(const ChartReading &c, Lang lang)
{
    QStringList lines;
    // An empty name falls back to a generic label, so the line is never left without a subject.
    const QString who =
        c.name.isEmpty() ? tr(lang, QStringLiteral("命主"), QStringLiteral("The person")) : c.name;
    lines << tr(
        lang,
        QStringLiteral("- 命主：%1（%2）").arg(who, c.male ? QStringLiteral("男") : QStringLiteral("女")),
        QStringLiteral("- Person: %1 (%2)")
            .arg(who, c.male ? QStringLiteral("male") : QStringLiteral("female")));
    // Parsed pillars give the four pillar names and the day master with its yin or yang. Without
    // them the raw eight-character text is shown as given. With neither, no chart line is added.
    if (c.pillars) {
        const auto &p = *c.pillars;
        lines << tr(lang,
                    QStringLiteral("- 四柱：年柱%1，月柱%2，日柱%3，时柱%4")
                        .arg(BaziNames::pillar(p[0]), BaziNames::pillar(p[1]), BaziNames::pillar(p[2]),
                             BaziNames::pillar(p[3])),
                    QStringLiteral("- Four pillars: year %1, month %2, day %3, hour %4")
                        .arg(BaziNames::pillar(p[0]), BaziNames::pillar(p[1]), BaziNames::pillar(p[2]),
                             BaziNames::pillar(p[3])));
        lines << tr(
            lang,
            QStringLiteral("- 日主：%1%2（%3）")
                .arg(BaziNames::stem(c.dayStem), BaziNames::elementChar(c.dayElement),
                     BaziNames::stemIsYang(c.dayStem) ? QStringLiteral("阳") : QStringLiteral("阴")),
            QStringLiteral("- Day master: %1 %2 (%3)")
                .arg(BaziNames::stem(c.dayStem), BaziNames::elementName(c.dayElement, lang),
                     BaziNames::stemIsYang(c.dayStem) ? QStringLiteral("yang") : QStringLiteral("yin")));
    } else if (!c.eightCharacters.isEmpty()) {
        lines << tr(lang, QStringLiteral("- 八字：%1").arg(c.eightCharacters),
                    QStringLiteral("- Eight characters: %1").arg(c.eightCharacters));
    }
    if (!c.zodiac.isEmpty())
        lines << tr(lang, QStringLiteral("- 生肖：%1").arg(c.zodiac),
                    QStringLiteral("- Zodiac: %1").arg(c.zodiac));
    if (!c.solarDate.isEmpty())
        lines << tr(lang, QStringLiteral("- 阳历：%1").arg(c.solarDate),
                    QStringLiteral("- Solar date: %1").arg(c.solarDate));
    if (!c.lunarDate.isEmpty())
    {
        // Chart texts already open with "农历"/"農曆"; don't say it twice.
        const bool named = c.lunarDate.startsWith(QStringLiteral("农历")) || c.lunarDate.startsWith(QStringLiteral("農曆"));
        // Only the Chinese line depends on the prefix check; the English line always quotes the
        // date unchanged.
        lines << tr(lang, named ? QStringLiteral("- %1").arg(c.lunarDate) : QStringLiteral("- 农历：%1").arg(c.lunarDate),
                    QStringLiteral("- Lunar date: %1").arg(c.lunarDate));
    }
    // The counts line appears only when counts were parsed or derived from the pillars, so the
    // default zeros are never shown as data.
    if (c.countsKnown)
        lines << tr(lang, QStringLiteral("- 五行分布：%1").arg(elementList(c, lang)),
                    QStringLiteral("- Five elements: %1").arg(elementList(c, lang)));
    return lines.join(QLatin1Char('\n'));
}

QString elementsSection(const ChartReading &c, Lang lang)
{
    QString text;
    // Strongest and weakest mean something only when counts are known; without them the section
    // starts directly with the strength text.
    if (c.countsKnown) {
        text =
            tr(lang,
               QStringLiteral("命局中%1气最旺，%2气最弱。")
                   .arg(BaziNames::elementChar(c.strongest), BaziNames::elementChar(c.weakest)),
               QStringLiteral("%1 is the strongest element in the chart and %2 the weakest. ")
                   .arg(BaziNames::elementName(c.strongest, lang), BaziNames::elementName(c.weakest, lang)));
        // A zero count for the weakest element means that element is absent. Because weakest is
        // the first minimum, a chart missing two elements names only the lower-numbered one.
        if (c.counts[size_t(c.weakest)] == 0)
            text +=
                tr(lang, QStringLiteral("五行缺%1，后天宜多加补益。").arg(BaziNames::elementChar(c.weakest)),
                   QStringLiteral("%1 is missing altogether and is worth strengthening in daily life. ")
                       .arg(BaziNames::elementName(c.weakest, lang)));
    }
    // Strength and the favourable element are written even without counts, using the reading's
    // default values.
    text += ReadingTexts::strength(c.dayMasterStrong, c.dayElement, lang);
    text += tr(lang, QStringLiteral("综合来看，喜用神为%1。").arg(BaziNames::elementChar(c.favourable)),
               QStringLiteral(" Taken together, your useful element is %1.")
                   .arg(BaziNames::elementName(c.favourable, lang)));
    return text;
}

// Produces a level-two Markdown heading, a blank line, then the body.
QString section(const QString &heading, const QString &body)
{
    return QStringLiteral("## ") + heading + QStringLiteral("\n\n") + body;
}

} // namespace

QString chartAnalysis(const ChartReading &c, Lang lang)
{
    // The title falls back to a second-person word when no name was given.
    const QString who = c.name.isEmpty() ? tr(lang, QStringLiteral("您"), QStringLiteral("You")) : c.name;
    QStringList parts;
    parts << tr(lang, QStringLiteral("# %1的八字命理分析").arg(who),
                QStringLiteral("# BaZi Analysis for %1").arg(who));
    // Each numbered heading goes through section, and the parts are later separated by blank
    // lines, so each section stays its own Markdown block.
    parts << section(tr(lang, QStringLiteral("一、命盘概览"), QStringLiteral("1. Chart Overview")),
                     overview(c, lang));
    parts << section(
        tr(lang, QStringLiteral("二、五行强弱"), QStringLiteral("2. Balance of the Five Elements")),
        elementsSection(c, lang));
    parts << section(tr(lang, QStringLiteral("三、性格特点"), QStringLiteral("3. Personality")),
                     ReadingTexts::personality(c.dayStem, lang));
    parts << section(tr(lang, QStringLiteral("四、事业发展"), QStringLiteral("4. Career")),
                     ReadingTexts::career(c.favourable, lang));
    parts << section(tr(lang, QStringLiteral("五、财运分析"), QStringLiteral("5. Financial Fortune")),
                     ReadingTexts::wealth(c.dayMasterStrong, c.favourable, lang));
    parts << section(tr(lang, QStringLiteral("六、感情婚姻"), QStringLiteral("6. Love and Marriage")),
                     ReadingTexts::relationship(c.dayElement, c.male, lang));
    parts << section(tr(lang, QStringLiteral("七、健康提示"), QStringLiteral("7. Health")),
                     ReadingTexts::health(c.weakest, lang));
    parts << section(tr(lang, QStringLiteral("八、开运建议"), QStringLiteral("8. Bringing Good Fortune")),
                     ReadingTexts::luck(c.favourable, lang));
    // The closing quote is a Markdown blockquote and comes after all eight sections in either
    // language.
    parts << tr(
        lang,
        QStringLiteral("> 命理分析仅供参考。《周易》云：“天行健，君子以自强不息。”命运掌握在自己手中，"
                       "积极进取、修身养性，方能趋吉避凶。"),
        QStringLiteral("> This reading is for reflection only. As the I Ching says, \"Heaven moves with "
                       "vigour; the noble one strengthens himself without rest.\" Your path is yours to "
                       "shape."));
    return parts.join(QStringLiteral("\n\n"));
}

// Classifies the question by keywords, then assembles a heading, a one-line chart summary, a
// Reading part and an Advice part.
QString answer(const QString &question, const ChartReading &c, Lang lang)
{
    enum Topic { Career, Wealth, Love, Health, Study, General };
    // Lowercasing lets the English keywords match whatever case the question uses; Chinese text is
    // unaffected.
    const QString q = question.toLower();
    // A plain substring test on the lowered question. The keywords are UTF-16 literals, so Chinese
    // and English words share one list.
    auto has = [&](std::initializer_list<const char16_t *> words) {
        for (const char16_t *w : words) {
            if (q.contains(QString::fromUtf16(w)))
                return true;
        }
        return false;
    };
    Topic topic = General;
    // Topics are tried in a fixed order and the first hit wins. A question containing both invest
    // and career becomes Wealth because the wealth list is checked first. General remains when
    // nothing matches.
    if (has({u"财", u"財", u"钱", u"錢", u"投资", u"投資", u"money", u"wealth", u"invest", u"rich"}))
        topic = Wealth;
    else if (has({u"事业", u"事業", u"工作", u"职业", u"職業", u"升职", u"career", u"job", u"work",
                  u"business"}))
        topic = Career;
    else if (has({u"感情", u"婚", u"恋", u"戀", u"爱", u"愛", u"桃花", u"love", u"marriage", u"relationship",
                  u"partner"}))
        topic = Love;
    else if (has({u"健康", u"身体", u"身體", u"病", u"health", u"sick", u"illness"}))
        topic = Health;
    else if (has({u"学", u"學", u"考试", u"考試", u"study", u"exam", u"school"}))
        topic = Study;

    // Each topic reuses the matching ReadingTexts function with the chart's elements; only Study
    // has its own text here.
    QString advice;
    switch (topic) {
    case Career:
        advice = ReadingTexts::career(c.favourable, lang);
        break;
    case Wealth:
        advice = ReadingTexts::wealth(c.dayMasterStrong, c.favourable, lang);
        break;
    case Love:
        advice = ReadingTexts::relationship(c.dayElement, c.male, lang);
        break;
    case Health:
        advice = ReadingTexts::health(c.weakest, lang);
        break;
    case Study:
        advice = tr(
            lang,
            QStringLiteral("学业宜借%1之气：规律作息、循序渐进，《论语》说“学而时习之”，坚持比天赋更重要。")
                .arg(BaziNames::elementChar(c.favourable)),
            QStringLiteral("Draw on %1 energy for your studies: keep regular hours and build step by step. "
                           "As the Analects say, learning is practised again and again; persistence matters "
                           "more than talent.")
                .arg(BaziNames::elementName(c.favourable, lang)));
        break;
    // No keyword matched, so the strength note and the luck note are joined with a space.
    case General:
        advice = ReadingTexts::strength(c.dayMasterStrong, c.dayElement, lang) + QLatin1Char(' ') +
                 ReadingTexts::luck(c.favourable, lang);
        break;
    }

    // The app reads a finished answer that mentions insufficient credits as a
    // refusal, so such a question is not repeated in the heading.
    const QString quoted = question.trimmed().left(200);
    // The check runs on the lowered question, so insufficient is caught in any capitalisation.
    const bool creditWords =
        q.contains(QLatin1String("insufficient")) || q.contains(u"积分不足") || q.contains(u"積分不足");
    // The heading quotes at most 200 characters of the trimmed question, or uses a neutral title
    // when credit words were found.
    QStringList parts;
    if (creditWords)
        parts << tr(lang, QStringLiteral("## 关于您的问题"), QStringLiteral("## About your question"));
    else
        parts << tr(lang, QStringLiteral("## 关于“%1”").arg(quoted),
                    QStringLiteral("## About \"%1\"").arg(quoted));
    // The eight characters are added in brackets only when present, so an empty chart text leaves
    // no empty brackets.
    parts << tr(
        lang,
        QStringLiteral("结合您的八字%1来看，日主%2，喜用神为%3。")
            .arg(c.eightCharacters.isEmpty() ? QString() : QStringLiteral("（%1）").arg(c.eightCharacters),
                 BaziNames::elementChar(c.dayElement) +
                     (c.dayMasterStrong ? QStringLiteral("偏旺") : QStringLiteral("偏弱")),
                 BaziNames::elementChar(c.favourable)),
        QStringLiteral("Looking at your chart%1, the %2 day master is %3 and your useful element is %4.")
            .arg(c.eightCharacters.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.eightCharacters),
                 BaziNames::elementName(c.dayElement, lang),
                 c.dayMasterStrong ? QStringLiteral("strong") : QStringLiteral("on the weak side"),
                 BaziNames::elementName(c.favourable, lang)));
    // Subheadings are level three so they sit under the level-two question heading.
    parts << tr(lang, QStringLiteral("### 分析"), QStringLiteral("### Reading")) + QStringLiteral("\n\n") +
                 advice;
    // Both season lists follow element order 0 to 4, so favourable must be in that range to index
    // them. For example, favourable 3 selects autumn.
    parts << tr(lang, QStringLiteral("### 建议"), QStringLiteral("### Advice")) + QStringLiteral("\n\n") +
                 tr(lang,
                    QStringLiteral(
                        "- 顺势而为：在%1旺的时节（%2）更容易把握机会。\n- 修身为本：保持心态平和，"
                        "凡事量力而行。\n- 若有具体时间点想了解，可以继续提问。")
                        .arg(BaziNames::elementChar(c.favourable),
                             QStringList{QStringLiteral("春季"), QStringLiteral("夏季"),
                                         QStringLiteral("四季之末"), QStringLiteral("秋季"),
                                         QStringLiteral("冬季")}[c.favourable]),
                    QStringLiteral(
                        "- Go with the flow: chances come more easily when %1 is in season (%2).\n- "
                        "Cultivate yourself: keep a calm mind and act within your means.\n- Ask again "
                        "about a particular time if you would like a closer look.")
                        .arg(BaziNames::elementName(c.favourable, lang),
                             QStringList{QStringLiteral("spring"), QStringLiteral("summer"),
                                         QStringLiteral("the end of each season"), QStringLiteral("autumn"),
                                         QStringLiteral("winter")}[c.favourable]));
    // Blank lines between parts keep the heading, the summary and the two subsections as separate
    // Markdown blocks.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace AnalysisWriter
