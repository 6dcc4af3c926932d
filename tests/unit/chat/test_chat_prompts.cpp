// Prompt texts and the small text rules of the consultation: the chart templates'
// shape in three languages, filling, the thinking templates, the not-relevant reply
// and its language codes, and the trimming of the quick analysis.
#include "config/ai_prompts.h"
#include "config/divination_prompts.h"
#include "models/bazi_result.h"
#include "services/chat/bazi_chat_service.h"
#include "services/chat/message_relevance_service.h"
#include "templates/bazi_prompt_templates.h"

#include <QTest>

namespace {

// One paragraph of a chart template that opens with a full-width bracket: the bracketed first line
// as heading and the lines under it as the body.
struct Section
{
    // The heading keeps its 【】 brackets, so the expected headings in the data rows are written
    // with them too.
    QString heading;
    // Body lines without the heading. A heading standing alone in its paragraph gives an empty
    // list, which the count check would report as 0.
    QStringList lines;
};

// The bracketed sections of a chart template, in order.
QList<Section> sectionsOf(const QString &text)
{
    // Paragraphs are taken as text between blank lines, so a section is exactly one paragraph. A
    // blank line inside a section would split it, and the part after it would be dropped because
    // it does not start with a bracket.
    QList<Section> sections;
    for (const QString &block : text.split(QStringLiteral("\n\n"))) {
        // Skips the opening paragraphs, the chart block and the closing reminder, which are plain
        // text; only the bracketed sections are collected.
        if (!block.startsWith(u'【'))
            continue;
        QStringList lines = block.split(u'\n');
        // takeFirst is safe here because split always yields at least one element, and this block
        // is non-empty since it starts with 【.
        const QString heading = lines.takeFirst();
        sections.append({heading, lines});
    }
    return sections;
}

} // namespace

class ChatPromptsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One row per template language. Each row gives the eight expected headings in order, the
    // exact second body line of the five-elements section, and the chart block line by line.
    void chartTemplateShape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QString>("wuxingLine");
        QTest::addColumn<QStringList>("chartBlock");
        QTest::newRow("zh") << BaziPromptTemplates::zhTemplate()
                            << QStringList{"【八字解析】", "【五行分析】", "【性格特点思考】", "【事业方向思考】",
                                           "【财运思考】", "【健康思考】", "【人际关系思考】", "【思考中...】"}
                            << "根据五行数据：{wuxing}"
                            << QStringList{"以下是用户的基本信息：", "- 姓名：{name}", "- 性别：{gender}",
                                           "- 农历生日：{lunar_date}", "- 阳历生日：{solar_date}", "- 生肖：{zodiac}",
                                           "- 八字：{eight_characters}", "- 五行：{wuxing}"};
        // The traditional template keeps the same headings and chart lines as the simplified one,
        // only in traditional characters, so both rows share one shape.
        QTest::newRow("zh_Hant") << BaziPromptTemplates::zhHantTemplate()
                                 << QStringList{"【八字解析】", "【五行分析】", "【性格特點思考】", "【事業方向思考】",
                                                "【財運思考】", "【健康思考】", "【人際關係思考】", "【思考中...】"}
                                 << "根據五行數據：{wuxing}"
                                 << QStringList{"以下是用戶的基本信息：", "- 姓名：{name}", "- 性別：{gender}",
                                                "- 農曆生日：{lunar_date}", "- 陽曆生日：{solar_date}", "- 生肖：{zodiac}",
                                                "- 八字：{eight_characters}", "- 五行：{wuxing}"};
        // The English headings still use the full-width 【】 brackets, so sectionsOf picks them out
        // by the same rule as the Chinese ones.
        QTest::newRow("en") << BaziPromptTemplates::enTemplate()
                            << QStringList{"【BaZi Interpretation】", "【Five Elements Analysis】",
                                           "【Personality Traits Contemplation】", "【Career Direction Contemplation】",
                                           "【Financial Prospects Contemplation】", "【Health Contemplation】",
                                           "【Interpersonal Relationships Contemplation】", "【Still Thinking...】"}
                            << "Based on the Five Elements data: {wuxing}"
                            << QStringList{"Here is the user's basic information:", "- Name: {name}", "- Gender: {gender}",
                                           "- Lunar Birth Date: {lunar_date}", "- Solar Birth Date: {solar_date}",
                                           "- Chinese Zodiac: {zodiac}", "- Eight Characters: {eight_characters}",
                                           "- Five Elements: {wuxing}"};
    }
    // Eight sections in order with 7, 6, 4, 4, 4, 4, 3 and 6 unfinished lines; the
    // chart in its fixed lines; every placeholder once, {wuxing} twice.
    void chartTemplateShape()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, headings);
        QFETCH(QString, wuxingLine);
        QFETCH(QStringList, chartBlock);
        // Exactly one final line break. A second one would leave a trailing blank paragraph, which
        // would make the closing-reminder comparison in chartTemplateTexts fail.
        QVERIFY(text.endsWith(u'\n') && !text.endsWith(QStringLiteral("\n\n")));
        // A triple break would split into a paragraph starting with "\n". That paragraph does not
        // start with 【, so sectionsOf would silently skip a section instead of failing on it.
        QVERIFY(!text.contains(QStringLiteral("\n\n\n")));

        const QList<Section> sections = sectionsOf(text);
        QStringList shownHeadings;
        QList<int> counts;
        // Every body line must read as unfinished, ending in "...". The only exception is the line
        // carrying the five-elements data. qPrintable names the offending line in the failure
        // message.
        for (const Section &s : sections) {
            shownHeadings << s.heading;
            counts << int(s.lines.size());
            for (const QString &line : s.lines)
                QVERIFY2(line.endsWith(QStringLiteral("...")) || line.contains(QStringLiteral("{wuxing}")),
                         qPrintable(line));
        }
        QCOMPARE(shownHeadings, headings);
        // The counts follow the heading order: BaZi 7, five elements 6, the four thinking sections
        // 4 each, relationships 3, the "thinking" section 6.
        QCOMPARE(counts, (QList<int>{7, 6, 4, 4, 4, 4, 3, 6}));
        // Section 1 is the five-elements section; body index 1 is its second line, the one that
        // fills {wuxing} a second time.
        QCOMPARE(sections.at(1).lines.at(1), wuxingLine);

        // The chart must be one whole paragraph, matched exactly: its lines joined by single
        // breaks, with nothing before or after them inside the paragraph.
        QVERIFY(text.split(QStringLiteral("\n\n")).contains(chartBlock.join(u'\n')));
        // The sections come after the chart, the closing reminder after them.
        QVERIFY(text.indexOf(chartBlock.first()) < text.indexOf(headings.first()));
        // The final paragraph is the closing reminder, not a section, so no section can come after
        // it.
        QVERIFY(!text.split(QStringLiteral("\n\n")).last().startsWith(u'【'));

        // The six chart placeholders appear only in the chart block. A second copy anywhere else
        // would also be filled with user data.
        for (const char *name : {"{name}", "{gender}", "{lunar_date}", "{solar_date}", "{zodiac}", "{eight_characters}"})
            QCOMPARE(text.count(QLatin1String(name)), 1);
        // {wuxing} appears twice: once in the chart block and once in the five-elements section
        // line checked above.
        QCOMPARE(text.count(QStringLiteral("{wuxing}")), 2);
    }

    // Pins the fixed wording of the prose paragraphs. The indexes rely on the paragraph layout
    // that chartTemplateShape checks: 0 is the role, 1 the important note, 2 the step-by-step
    // request, 3 the classics to cite.
    void chartTemplateTexts()
    {
        const QStringList zh = BaziPromptTemplates::zhTemplate().split(QStringLiteral("\n\n"));
        QCOMPARE(zh.first(), QStringLiteral("你是一位精通周易八字的大师，拥有数十年的命理研究经验。请根据以下八字信息，"
                                            "以专业的角度进行详细分析，并提供有价值的见解。"));
        QCOMPARE(zh.at(1), QStringLiteral("重要提示：我只需要你的思考过程，不需要最终的分析结果和结论。请只展示你分析八字时的思考过程，"
                                          "就像你在纸上写下自己的思路一样。不要给出任何最终结论或建议。"));
        QVERIFY(zh.at(2).startsWith(QStringLiteral("我希望你模拟一个真实的思考过程，一步一步地分析，就像你正在思考一样。")));
        // char16_t literals are null-terminated, so QString::fromUtf16 reads each up to its
        // terminator.
        for (const char16_t *classic : {u"《周易》", u"《三命通会》", u"《滴天髓》", u"《渊海子平》", u"《子平真诠》"})
            QVERIFY(zh.at(3).contains(QString::fromUtf16(classic)));
        // The step-introduction paragraph may sit at any position, but it must match one paragraph
        // exactly.
        QVERIFY(zh.contains(QStringLiteral("请直接开始你的分析，不要在回复中重复以上基本信息。请按照以下步骤进行分析，"
                                           "并在每个步骤中展示你的思考过程，但不要给出最终结论：")));
        // The last paragraph carries the template's single final break, because the split is on
        // double breaks only.
        QCOMPARE(zh.last(), QStringLiteral("记住，请只提供你的思考过程，不要给出任何最终结论或建议。你的回答应该像是一个未完成的分析，"
                                           "让人感觉你还在思考中，而不是已经得出了最终结论。\n"));

        const QStringList en = BaziPromptTemplates::enTemplate().split(QStringLiteral("\n\n"));
        QCOMPARE(en.first(), QStringLiteral("You are a master of Chinese BaZi (Eight Characters) divination, with decades of "
                                            "experience in destiny analysis. Please provide a detailed analysis based on the "
                                            "following BaZi information, offering valuable insights from a professional "
                                            "perspective."));
        QVERIFY(en.at(1).startsWith(QStringLiteral(
            "Important note: I only need your thinking process, not the final analysis results or conclusions.")));
        QVERIFY(en.at(3).contains(QStringLiteral("San Ming Tong Hui (Three Lives Collection)")));
        QVERIFY(en.at(3).contains(QStringLiteral("to add authority and credibility")));
        QCOMPARE(en.last(), QStringLiteral("Remember, please only provide your thinking process, not any final conclusions or "
                                           "recommendations. Your response should feel like an incomplete analysis, giving the "
                                           "impression that you're still in the process of thinking, rather than having "
                                           "reached final conclusions.\n"));

        // Traditional: the same text in traditional characters.
        const QString hant = BaziPromptTemplates::zhHantTemplate();
        // Words whose traditional forms differ from the simplified ones, including three of the
        // classics' titles.
        for (const char16_t *word : {u"用戶", u"回覆", u"分佈", u"相生相剋", u"《三命通會》", u"《淵海子平》", u"《子平真詮》"})
            QVERIFY(hant.contains(QString::fromUtf16(word)));
        // No simplified character may leak into the traditional text. Each character must also
        // occur in the simplified template, so the check tests real conversions; 们 is exempt from
        // that second condition.
        for (const QChar simplified : QStringLiteral("们这说请时财运关过结论应该让细")) {
            QVERIFY2(!hant.contains(simplified), qPrintable(QString(simplified)));
            QVERIFY(BaziPromptTemplates::zhTemplate().contains(simplified) || simplified == u'们');
        }
        // Same line count as the simplified template, so the translation keeps the layout line for
        // line.
        QCOMPARE(hant.split(u'\n').size(), BaziPromptTemplates::zhTemplate().split(u'\n').size());
    }

    // The chart template is chosen by its own code set: "zh-TW" gives traditional, while
    // "zh_Hant", accepted by the language normalisation tested below, and any other code such as
    // "ja" fall back to English.
    void chartTemplateByLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh") << "zh" << BaziPromptTemplates::zhTemplate();
        QTest::newRow("zh-TW") << "zh-TW" << BaziPromptTemplates::zhHantTemplate();
        QTest::newRow("en") << "en" << BaziPromptTemplates::enTemplate();
        QTest::newRow("ja") << "ja" << BaziPromptTemplates::enTemplate();
        QTest::newRow("zh_Hant is no chart language") << "zh_Hant" << BaziPromptTemplates::enTemplate();
    }
    void chartTemplateByLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(BaziPromptTemplates::forChartLanguage(language), expected);
    }

    // The results follow from replacing in the order the values are listed, each pass covering the
    // whole current text. Row three: question first gives "{bazi_info}?|{bazi_info}", then
    // bazi_info gives "B?|B". Row four: bazi_info first gives "{question}|{question}", then "Q|Q".
    void filling_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PromptValues>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every occurrence") << "{wuxing} / {wuxing}" << PromptValues{{"wuxing", "木:1"}} << "木:1 / 木:1";
        QTest::newRow("no value: stays as written") << "{name} {zodiac}" << PromptValues{{"name", "林"}} << "林 {zodiac}";
        QTest::newRow("a value naming a later placeholder is filled again")
            << "{question}|{bazi_info}" << PromptValues{{"question", "{bazi_info}?"}, {"bazi_info", "B"}} << "B?|B";
        QTest::newRow("an earlier one is not")
            << "{question}|{bazi_info}" << PromptValues{{"bazi_info", "{question}"}, {"question", "Q"}} << "Q|Q";
        // "." in a name is matched literally, so "{ab}" is left alone.
        QTest::newRow("names are not patterns") << "{a.b} {ab}" << PromptValues{{"a.b", "x"}} << "x {ab}";
    }
    void filling()
    {
        QFETCH(QString, text);
        QFETCH(PromptValues, values);
        QFETCH(QString, expected);
        QCOMPARE(BaziPromptTemplates::fillTemplate(text, values), expected);
        // Both fill functions must give the same result on every row.
        QCOMPARE(DivinationPrompts::fillTemplate(text, values), expected);
    }

    void chartTemplateFilled()
    {
        // Every chart placeholder gets a value, and none of the values contains a brace, so any
        // "{" left over would be a placeholder that no value names.
        const PromptValues values{{"name", "林"},          {"gender", "女"},   {"lunar_date", "甲辰年正月初一"},
                                  {"solar_date", "2024-02-10"}, {"zodiac", "龙"}, {"eight_characters", "甲辰 丙寅 甲辰 庚午"},
                                  {"wuxing", "木:3,火:2,土:2,金:1,水:0"}};
        for (const QString &t : {BaziPromptTemplates::zhTemplate(), BaziPromptTemplates::zhHantTemplate(),
                                 BaziPromptTemplates::enTemplate()}) {
            const QString filled = BaziPromptTemplates::fillTemplate(t, values);
            QVERIFY(!filled.contains(u'{'));
            // The five-elements text shows up twice, once for each {wuxing}.
            QCOMPARE(filled.count(QStringLiteral("木:3,火:2,土:2,金:1,水:0")), 2);
        }
    }

    void thinkingTemplates()
    {
        // Splitting on single breaks gives one more element than there are lines, because the text
        // ends with a break. That gives 33 elements, the last one empty.
        const QStringList en = DivinationPrompts::thinkingTemplate("en").split(u'\n');
        const QStringList zh = DivinationPrompts::thinkingTemplate("zh").split(u'\n');
        const QStringList hant = DivinationPrompts::thinkingTemplate("zh_Hant").split(u'\n');
        // 32 lines, each ending with a line break.
        for (const QStringList *lines : {&en, &zh, &hant}) {
            QCOMPARE(lines->size(), 33);
            QCOMPARE(lines->last(), QString());
            for (int empty : {2, 4, 18, 20, 29, 31})
                QCOMPARE(lines->at(empty - 1), QString());
            QCOMPARE(lines->at(18), QStringLiteral("{bazi_info}"));
        }
        QCOMPARE(en.first(), QStringLiteral(
            "You are a master of traditional Chinese culture and metaphysics with decades of research and practical "
            "experience. You are proficient in I Ching, BaZi (Four Pillars of Destiny), Purple Star Astrology (Zi Wei Dou "
            "Shu), Qi Men Dun Jia, Six Lines Prediction (Liu Yao), Plum Blossom Numerology, and other traditional systems. "
            "Based on the user's question, please demonstrate your reasoning process."));
        QCOMPARE(en.at(10), QStringLiteral("   - Citing relevant theories and principles"));
        QCOMPARE(en.at(26), QStringLiteral("- Avoid using modern scientific terminology; maintain the context and atmosphere "
                                           "of traditional culture."));
        QCOMPARE(en.at(31), QStringLiteral("User question: {question}"));
        QCOMPARE(zh.at(5), QStringLiteral("2. 如果提供了用户的八字信息，请认真分析其命盘特点，包括五行强弱、日主旺衰、十神关系等。"));
        QCOMPARE(zh.at(29), QStringLiteral("你的回答应当让用户感受到你是在认真思考和分析他们的问题，而不是简单地给出答案。"));
        QCOMPARE(zh.at(31), QStringLiteral("用户问题: {question}"));
        QCOMPARE(hant.at(31), QStringLiteral("用戶問題: {question}"));
        QCOMPARE(hant.at(10), QStringLiteral("   - 引用相關理論和原則"));
        // An unknown code such as "fr" gets the English thinking template.
        QCOMPARE(DivinationPrompts::thinkingTemplate("fr"), DivinationPrompts::thinkingTemplate("en"));

        BaziResult chart;
        chart.name = QStringLiteral("林");
        chart.gender = QStringLiteral("女");
        chart.solarDate = QStringLiteral("2024-02-10 12:00");
        chart.lunarDate = QStringLiteral("甲辰年正月初一");
        chart.eightCharacters = QStringLiteral("甲辰 丙寅 甲辰 庚午");
        chart.wuxing = QStringLiteral("木:3,火:2,土:2,金:1,水:0");
        // baziInfo writes English labels whatever the chart's language. Each field goes on its own
        // line, in the order name, gender, solar date, lunar date, eight characters, five
        // elements, and the last line also ends with a break.
        QCOMPARE(DivinationPrompts::baziInfo(chart),
                 QStringLiteral("User BaZi Information:\nName: 林\nGender: 女\nSolar Date: 2024-02-10 12:00\n"
                                "Lunar Date: 甲辰年正月初一\nEight Characters: 甲辰 丙寅 甲辰 庚午\n"
                                "Five Elements: 木:3,火:2,土:2,金:1,水:0\n"));
    }

    // Hyphen and underscore forms are treated alike. CN maps to "zh"; TW and HK map to "zh_Hant".
    // Codes not listed exactly, such as "zh_SG" or a different letter case, pass through unchanged
    // and get the English reply, as does an empty code.
    void languageCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("replyStart");
        QTest::newRow("zh_CN") << "zh_CN" << "zh" << "我是一个";
        QTest::newRow("zh-CN") << "zh-CN" << "zh" << "我是一个";
        QTest::newRow("zh") << "zh" << "zh" << "我是一个";
        QTest::newRow("zh_TW") << "zh_TW" << "zh_Hant" << "我是一個";
        QTest::newRow("zh-TW") << "zh-TW" << "zh_Hant" << "我是一個";
        QTest::newRow("zh_HK") << "zh_HK" << "zh_Hant" << "我是一個";
        QTest::newRow("zh-HK") << "zh-HK" << "zh_Hant" << "我是一個";
        QTest::newRow("zh_Hant") << "zh_Hant" << "zh_Hant" << "我是一個";
        QTest::newRow("zh_SG unchanged") << "zh_SG" << "zh_SG" << "I am an AI";
        QTest::newRow("case matters") << "ZH-tw" << "ZH-tw" << "I am an AI";
        QTest::newRow("en") << "en" << "en" << "I am an AI";
        QTest::newRow("fr") << "fr" << "fr" << "I am an AI";
        QTest::newRow("empty") << "" << "" << "I am an AI";
    }
    void languageCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, normalised);
        QFETCH(QString, replyStart);
        QCOMPARE(AiPrompts::_normalizeLanguageCode(code), normalised);
        // Only the opening words are compared here; notRelevantReplies checks the full texts.
        QVERIFY(AiPrompts::getNotRelevantResponse(code).startsWith(replyStart));
    }

    void notRelevantReplies()
    {
        QCOMPARE(AiPrompts::getNotRelevantResponse("zh"),
                 QStringLiteral("我是一个专注于周易和算命解答的AI助手。请向我咨询与周易、八字、紫微斗数、奇门遁甲、六爻、"
                                "梅花易数等中国传统命理学相关的问题，我会尽力为您解答。"));
        QCOMPARE(AiPrompts::getNotRelevantResponse("zh_Hant"),
                 QStringLiteral("我是一個專注於周易和算命解答的AI助手。請向我諮詢與周易、八字、紫微斗數、奇門遁甲、六爻、"
                                "梅花易數等中國傳統命理學相關的問題，我會盡力為您解答。"));
        QCOMPARE(AiPrompts::getNotRelevantResponse("en"),
                 QStringLiteral("I am an AI assistant focused on answering questions about Chinese divination and "
                                "fortune-telling. Please ask me questions related to I Ching (Zhou Yi), BaZi, Purple Star "
                                "Astrology, Qi Men Dun Jia, Six Lines Prediction, Plum Blossom Numerology, or other "
                                "traditional Chinese metaphysics, and I will do my best to assist you."));

        // By the locale's language code alone: a traditional-Chinese locale is "zh".
        const MessageRelevanceService &relevance = MessageRelevanceService::instance();
        // A locale outside Chinese gets the English reply.
        QCOMPARE(relevance.getNotRelevantResponse(AppLocale{"fr", "FR"}), AiPrompts::getNotRelevantResponse("en"));
        // The script part "Hant" is ignored, so this locale gets the simplified reply.
        QCOMPARE(relevance.getNotRelevantResponse(AppLocale{"zh", "Hant"}), AiPrompts::getNotRelevantResponse("zh"));
        // An unrelated question, an empty text and a short English text are all accepted as
        // relevant.
        for (const QString &q : {QStringLiteral("今天天气怎么样？"), QString(), QStringLiteral("BaZi?")})
            QVERIFY(relevance.isMessageRelevant(q));
    }

    // Each row pairs a raw quick analysis with its trimmed form: the paragraph that starts
    // concluding is cut off with everything after it, and a thinking marker closes the text after
    // a blank line.
    void trimmingTheQuickAnalysis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // 150 code units: two for the marker word and 148 filler characters. At this length a
        // paragraph that mentions the marker is kept.
        const QString long150 = QStringLiteral("总结") + QString(148, u'甲');
        // 13 code units: 7.8, rounded down.
        QTest::newRow("conclusion first: 60 %") << QStringLiteral("【总结】一二三四五六七八九") << QStringLiteral("【总结】一二三");
        // "In conclusion" ends the text at the third paragraph; the two paragraphs before it are
        // kept.
        QTest::newRow("English, third paragraph concludes")
            << QStringLiteral("The BaZi shows wood.\n\nFire is weak.\n\nIn conclusion, balance.")
            << QStringLiteral("The BaZi shows wood.\n\nFire is weak.\n\n【Still thinking...】");
        // "To summarize" ends the text, yet the Chinese marker is appended, so English content
        // alone does not select the English marker.
        QTest::newRow("English without an English opening")
            << QStringLiteral("Wood is strong.\n\nTo summarize: fine.") << QStringLiteral("Wood is strong.\n\n【思考中...】");
        // A short paragraph containing 总结 is cut, and so is the paragraph "三" after it.
        QTest::newRow("short paragraph that sums up")
            << QStringLiteral("一\n\n总结一下\n\n三") << QStringLiteral("一\n\n【思考中...】");
        // The long paragraph stays whole, and the marker is added after it.
        QTest::newRow("long paragraph mentioning it")
            << QStringLiteral("一\n\n") + long150 << QStringLiteral("一\n\n") + long150 + QStringLiteral("\n\n【思考中...】");
        // Capitalised "Summary" does not end the text: nothing is cut and the English marker is
        // appended.
        QTest::newRow("Summary is case-sensitive")
            << QStringLiteral("I am here.\n\nSummary of wood") << QStringLiteral("I am here.\n\nSummary of wood\n\n【Still thinking...】");
        // The traditional phrase 綜合以上分析 is also recognised as a conclusion.
        QTest::newRow("traditional marker") << QStringLiteral("甲\n\n綜合以上分析，乙") << QStringLiteral("甲\n\n【思考中...】");
        // Empty input still gets the separator and the Chinese marker.
        QTest::newRow("empty text") << QString() << QStringLiteral("\n\n【思考中...】");
    }
    void trimmingTheQuickAnalysis()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(BaziChatService::processAnalysisContent(text), expected);
    }
};

// No GUI application is created. The .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(ChatPromptsTest)
#include "test_chat_prompts.moc"
