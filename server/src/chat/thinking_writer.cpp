/*
 * Builds the thinking text from a free-form prompt. field() pulls labelled values out of the
 * prompt: name, eight characters, five elements, gender and question. ChartReading turns them into
 * pillars and element facts, and write() joins paragraphs in the language detectLanguage picks. A
 * paragraph appears only when its data is present: the question paragraph needs a question, the
 * pillar paragraph needs parsed pillars, and the elements paragraph needs known counts. The last
 * two paragraphs are always added.
 */
#include "chat/thinking_writer.h"

#include "ai/chart_reading.h"
#include "bazi/bazi_names.h"
#include "l10n/traditional.h"

#include <QRegularExpression>
#include <QStringList>

namespace ThinkingWriter {

namespace {

// The value after the first of the labels, up to the end of its line.
QString field(const QString &prompt, const QStringList &labels)
{
    // Labels are tried in order and the first one with a non-blank value wins. A label that is
    // present but empty falls through to the next label.
    for (const QString &label : labels) {
        // The label is escaped so it matches literally. An ASCII or full-width colon with optional
        // spaces must follow, and the capture stops at the end of the line, so "Gender : male\n"
        // yields "male".
        const QRegularExpression re(QRegularExpression::escape(label) +
                                    QStringLiteral("\\s*[:：]\\s*([^\\n]*)"));
        const auto m = re.match(prompt);
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            return m.captured(1).trimmed();
    }
    return {};
}

QString tr(Lang lang, const QString &zh, const QString &en)
{
    return Language::pick(lang, zh, en);
}

} // namespace

Lang detectLanguage(const QString &text)
{
    int simplified = 0;
    int traditional = 0;
    int han = 0;
    int latin = 0;
    // Only the block U+4E00..U+9FFF counts as Han, ASCII letters count as Latin, and everything
    // else is ignored. The check after the loop picks English when there is no Han at all, or when
    // Latin letters exceed four times the Han count, e.g. 41 letters against 10 Han characters.
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c.isLetter())
            ++latin;
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
            continue;
        ++han;
        if (Traditional::isSimplifiedOnly(c))
            ++simplified;
        else if (Traditional::isTraditionalOnly(c))
            ++traditional;
    }
    // English prompts still quote the eight characters and the elements.
    if (han == 0 || latin > 4 * han)
        return Lang::En;
    // Characters shared by both scripts count toward han but toward neither variant, so a tie,
    // including zero to zero, gives simplified Chinese.
    return traditional > simplified ? Lang::ZhTw : Lang::Zh;
}

QString write(const QString &prompt)
{
    const Lang lang = detectLanguage(prompt);
    const QString name = field(prompt, {QStringLiteral("姓名"), QStringLiteral("Name")});
    const QString chars = field(prompt, {QStringLiteral("八字"), QStringLiteral("Eight Characters")});
    const QString wuxing = field(prompt, {QStringLiteral("五行"), QStringLiteral("Five Elements")});
    const QString gender =
        field(prompt, {QStringLiteral("性别"), QStringLiteral("性別"), QStringLiteral("Gender")});
    const QString question = field(
        prompt, {QStringLiteral("用户问题"), QStringLiteral("用戶問題"), QStringLiteral("User question")});
    // The reading is built even from empty fields. The paragraphs below check c.pillars and
    // c.countsKnown before they use its data.
    const ChartReading c = ChartReading::from(name, gender, chars, wuxing);
    const QString who =
        name.isEmpty() ? tr(lang, QStringLiteral("这位命主"), QStringLiteral("this person")) : name;

    QStringList paragraphs;
    if (!question.isEmpty()) {
        // The question is cut to its first 120 characters so a long prompt cannot flood the
        // paragraph.
        paragraphs << tr(
            lang,
            QStringLiteral("【问题本质】\n%1问的是“%2”。我先想一想，这个问题背后真正牵挂的是什么……")
                .arg(who, question.left(120)),
            QStringLiteral("【The Question】\n%1 asks: \"%2\". Let me first consider what truly lies "
                           "behind this question...")
                .arg(who, question.left(120)));
    }
    // The Chinese text names an element by its single character, while the English text uses
    // elementName in the detected language.
    if (c.pillars) {
        const auto &p = *c.pillars;
        paragraphs << tr(
            lang,
            QStringLiteral("【八字解析】\n让我把四柱排开来看：年柱%1，月柱%2，日柱%3，时柱%4。"
                           "日主%5%6，《滴天髓》说“天道有阴阳”，我需要先看清日主在月令中的得失……")
                .arg(BaziNames::pillar(p[0]), BaziNames::pillar(p[1]), BaziNames::pillar(p[2]),
                     BaziNames::pillar(p[3]), BaziNames::stem(c.dayStem),
                     BaziNames::elementChar(c.dayElement)),
            QStringLiteral("【BaZi Interpretation】\nLet me lay out the four pillars: year %1, month %2, "
                           "day %3, hour %4. The day master is %5 %6. Di Tian Sui reminds us that the "
                           "way of heaven has yin and yang, so I must first see how the day master "
                           "fares in its month...")
                .arg(BaziNames::pillar(p[0]), BaziNames::pillar(p[1]), BaziNames::pillar(p[2]),
                     BaziNames::pillar(p[3]), BaziNames::stem(c.dayStem),
                     BaziNames::elementName(c.dayElement, lang)));
    }
    if (c.countsKnown) {
        paragraphs << tr(
            lang,
            QStringLiteral("【五行分析】\n根据五行数据，%1气最旺，%2气偏弱。"
                           "日主看起来%3，不过还要结合地支藏干再推敲一下……")
                .arg(BaziNames::elementChar(c.strongest), BaziNames::elementChar(c.weakest),
                     c.dayMasterStrong ? QStringLiteral("偏旺") : QStringLiteral("偏弱")),
            QStringLiteral("【Five Elements Analysis】\nBased on the Five Elements data, %1 is the "
                           "strongest and %2 the weakest. The day master looks %3, but I should weigh "
                           "the hidden stems of the branches before deciding...")
                .arg(BaziNames::elementName(c.strongest, lang), BaziNames::elementName(c.weakest, lang),
                     c.dayMasterStrong ? QStringLiteral("strong") : QStringLiteral("weak")));
    }
    // This paragraph and the next are always written, so a prompt with no recognised fields still
    // gets these two paragraphs.
    paragraphs << tr(
        lang,
        QStringLiteral("【继续推演】\n《三命通会》讲究“先观格局，后论喜忌”。我在想%1的格局更接近哪一种，"
                       "喜用神是否真在%2……这一点还需要反复印证。")
            .arg(who, BaziNames::elementChar(c.favourable)),
        QStringLiteral("【Further Reasoning】\nSan Ming Tong Hui teaches to look at the structure first "
                       "and judge the favourable elements after. I wonder which structure fits %1 best, "
                       "and whether %2 really is the useful element... this needs more checking.")
            .arg(who, BaziNames::elementName(c.favourable, lang)));
    paragraphs << tr(
        lang, QStringLiteral("【思考中...】\n我还需要更多时间来完成完整的分析，大运流年的影响也还没有细看……"),
        QStringLiteral("【Still Thinking...】\nI need more time to complete the full analysis; the "
                       "luck cycles and annual influences are still to be examined..."));
    // Paragraphs are separated by one blank line.
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace ThinkingWriter
