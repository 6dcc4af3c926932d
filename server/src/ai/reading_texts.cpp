/*
 * Supplies the bilingual paragraphs the analysis writer assembles. Fixed tables of Chinese and
 * English text pairs are indexed by day stem or element, and small functions pick an entry and
 * return it in the requested language. strength and wealth fill templates with the element name,
 * relationship prefixes a sentence chosen by the chart's sex, and personality falls back to a
 * generic paragraph when the stem is unknown. Element tables follow the order wood, fire, earth,
 * metal, water, numbered 0 to 4.
 */
#include "ai/reading_texts.h"

namespace ReadingTexts {

namespace {

// Points only at static literals, so a Pair's text stays valid for the whole program.
struct Pair
{
    const char16_t *zh;
    const char *en;
};

// Converts from UTF-16 for Chinese and UTF-8 for English, then lets Language::pick choose.
QString pick(const Pair &p, Lang lang)
{
    return Language::pick(lang, QString::fromUtf16(p.zh), QString::fromUtf8(p.en));
}

// Ten entries, one per heavenly stem in the same order as the stem table used when parsing
// pillars, so personality indexes it directly with dayStem.
const Pair kPersonality[] = {
    {u"甲木如参天大树，性格正直刚健，有担当、重原则，做事讲究长远规划；不足之处是有时过于固执，不肯轻易低头"
     u"。",
     "Jia Wood is the towering tree: upright and sturdy, responsible and principled, planning for the long "
     "run; at "
     "times too stubborn to bend."},
    {u"乙木如藤蔓花草，性格温和柔韧，善于协调人际，适应力强；内心细腻敏感，有时想得太多而犹豫不决。",
     "Yi Wood is the climbing vine: gentle yet resilient, good at bringing people together and quick to "
     "adapt; "
     "sensitive inside and sometimes hesitant from thinking too much."},
    {u"丙火如当空太阳，性格热情开朗，慷慨大方，具有感染力和领导魅力；需要留意做事急躁、虎头蛇尾。",
     "Bing Fire is the sun at noon: warm, open and generous, with natural charisma and leadership; beware of "
     "haste "
     "and of starting strong but finishing weak."},
    {u"丁火如灯烛星光，性格细腻含蓄，思维敏锐，富有洞察力与艺术气质；情绪起伏较大，宜修养心性。",
     "Ding Fire is the candle and the starlight: subtle and reserved, sharp-minded, perceptive and artistic; "
     "moods "
     "can swing, so cultivating calm pays off."},
    {u"戊土如高山厚土，性格稳重踏实，诚信可靠，包容力强；反应有时偏慢，变通不足。",
     "Wu Earth is the mountain: steady and grounded, trustworthy and tolerant; sometimes slow to react and "
     "not very "
     "flexible."},
    {u"己土如田园沃土，性格温厚谦和，细心周到，善于滋养他人；有时过于保守，顾虑较多。",
     "Ji Earth is the fertile field: kind and modest, attentive and nurturing; at times overly cautious and "
     "full of "
     "worries."},
    {u"庚金如刀剑钢铁，性格果断刚毅，讲义气、重效率，敢作敢当；言语直接，容易得罪人。",
     "Geng Metal is the blade of steel: decisive and resolute, loyal and efficient, ready to act; blunt "
     "words can "
     "offend."},
    {u"辛金如珠玉首饰，性格清秀精致，自尊心强，追求完美与品位；对自己和他人都要求较高。",
     "Xin Metal is the polished jewel: refined and elegant, proud and drawn to perfection and good taste; "
     "demanding "
     "of oneself and of others."},
    {u"壬水如江河大海，性格聪慧灵活，胸怀宽广，富有想象力和行动力；需要防止随波逐流、难以专注。",
     "Ren Water is the great river: clever and flexible, broad-minded, imaginative and energetic; guard "
     "against "
     "drifting and scattered focus."},
    {u"癸水如雨露甘霖，性格温柔内敛，直觉敏锐，善解人意；容易多虑，需要给自己更多信心。",
     "Gui Water is the rain and dew: gentle and inward, intuitive and understanding; prone to worry and in "
     "need of "
     "more self-confidence."},
};

// Five entries in element order; career looks one up by the favourable element.
const Pair kCareer[] = {
    {u"喜用在木，适合教育、文化出版、园林农林、中医药、设计策划等生长型行业，宜在东方发展。",
     "Wood is your useful element: education, culture and publishing, gardening and forestry, herbal "
     "medicine, design "
     "and planning suit you, and the east is a good direction to develop."},
    {u"喜用在火，适合传媒、演艺、互联网、能源、餐饮与照明等热力型行业，宜在南方发展。",
     "Fire is your useful element: media, performance, the internet, energy, catering and lighting suit you, "
     "and the "
     "south is a good direction to develop."},
    {u"喜用在土，适合房地产、建筑、农业、仓储物流、行政管理等稳健型行业，宜在本地或中部发展。",
     "Earth is your useful element: real estate, construction, agriculture, logistics and administration "
     "suit you, "
     "and staying close to home or the centre helps."},
    {u"喜用在金，适合金融、法律、机械制造、珠宝五金、军警等决断型行业，宜在西方发展。",
     "Metal is your useful element: finance, law, machinery, jewellery and hardware, and disciplined "
     "services suit "
     "you, and the west is a good direction to develop."},
    {u"喜用在水，适合贸易、航运旅游、咨询、传播与水利等流动型行业，宜在北方发展。",
     "Water is your useful element: trade, shipping and travel, consulting, communication and water works "
     "suit you, "
     "and the north is a good direction to develop."},
};

// Indexed by the weakest element, so each entry describes that element being weak.
const Pair kHealth[] = {
    {u"木气偏弱，需要留意肝胆与筋骨，保持作息规律，多到户外舒展身体。",
     "Wood is weak: look after the liver, gallbladder and tendons, keep regular hours and stretch outdoors "
     "often."},
    {u"火气偏弱，需要留意心脏与血液循环，避免过度劳累，注意保暖。",
     "Fire is weak: look after the heart and circulation, avoid exhaustion and keep warm."},
    {u"土气偏弱，需要留意脾胃消化，饮食宜定时定量，少食生冷。",
     "Earth is weak: look after the stomach and digestion, eat at regular times and avoid cold, raw food."},
    {u"金气偏弱，需要留意肺部与呼吸系统，注意空气质量，适度运动增强体质。",
     "Metal is weak: look after the lungs and breathing, mind the air you breathe and exercise moderately."},
    {u"水气偏弱，需要留意肾脏与泌尿系统，多喝温水，避免熬夜。",
     "Water is weak: look after the kidneys and bladder, drink warm water and avoid late nights."},
};

// Indexed by the favourable element; both languages give the same colours, directions and numbers.
const Pair kLuck[] = {
    {u"幸运颜色为绿色、青色；有利方位为东方；幸运数字为3和8。可多接触绿植、木制饰品。",
     "Lucky colours are green and teal, the favourable direction is east, and the lucky numbers are 3 and 8. "
     "Keep "
     "plants and wooden ornaments close."},
    {u"幸运颜色为红色、紫色；有利方位为南方；幸运数字为2和7。可多晒太阳、点一炉清香。",
     "Lucky colours are red and purple, the favourable direction is south, and the lucky numbers are 2 and "
     "7. Seek "
     "sunlight and light a stick of incense."},
    {u"幸运颜色为黄色、棕色；有利方位为中央与东北、西南；幸运数字为5和0。可佩戴玉石、陶瓷饰物。",
     "Lucky colours are yellow and brown, the favourable directions are the centre, north-east and "
     "south-west, and "
     "the lucky numbers are 5 and 0. Jade and ceramics suit you."},
    {u"幸运颜色为白色、金色；有利方位为西方；幸运数字为4和9。可佩戴金属饰品，如铜钱、铜葫芦。",
     "Lucky colours are white and gold, the favourable direction is west, and the lucky numbers are 4 and 9. "
     "Metal "
     "ornaments such as brass coins or a brass gourd suit you."},
    {u"幸运颜色为黑色、蓝色；有利方位为北方；幸运数字为1和6。可在居室摆放流水摆件或鱼缸。",
     "Lucky colours are black and blue, the favourable direction is north, and the lucky numbers are 1 and "
     "6. A small "
     "fountain or an aquarium at home helps."},
};

// Indexed by the day element and preceded by the partner sentence from relationship.
const Pair kRelationship[] = {
    {u"木主仁，待人真诚，重感情也重承诺；感情中宜多表达、少固执，彼此留出成长空间。",
     "Wood stands for kindness: sincere and committed in love; speak your feelings, hold on less tightly, "
     "and leave "
     "room for each other to grow."},
    {u"火主礼，热情浪漫，容易一见钟情；感情中宜保持耐心，给关系慢慢升温的时间。",
     "Fire stands for courtesy: passionate and romantic, quick to fall in love; patience lets the "
     "relationship warm "
     "up steadily."},
    {u"土主信，可靠顾家，是稳定的伴侣；感情中宜增加情趣，避免只顾务实而忽略浪漫。",
     "Earth stands for trust: reliable and devoted to family; add some play so that practicality does not "
     "crowd out "
     "romance."},
    {u"金主义，重情重义，爱憎分明；感情中宜放软语气，多些体贴与包容。",
     "Metal stands for loyalty: faithful and clear about likes and dislikes; soften your tone and show more "
     "care and "
     "tolerance."},
    {u"水主智，善解人意，懂得沟通；感情中宜坚定选择，避免想得太多而错过良缘。",
     "Water stands for wisdom: understanding and communicative; choose firmly rather than overthinking and "
     "letting a "
     "good match slip away."},
};

} // namespace

// Returns a fixed paragraph for the day stem, which comes straight from ChartReading.
QString personality(int dayStem, Lang lang)
{
    // Covers the -1 that ChartReading uses for unknown pillars and any other value outside the ten
    // stems.
    if (dayStem < 0 || dayStem > 9)
        return Language::pick(
            lang, QStringLiteral("八字信息不完整，只能从整体气象来看：您做事有自己的节奏，重视内心感受。"),
            QStringLiteral("The eight characters are incomplete, so only the overall picture can be "
                           "read: you keep your own pace and listen to your inner voice."));
    // A valid stem maps to exactly one entry, whose English text names the stem in romanised form.
    return pick(kPersonality[dayStem], lang);
}

QString strength(bool strong, int dayElement, Lang lang)
{
    // dayElement indexes both the Chinese string and the English array without a modulo, so
    // callers must pass 0 to 4.
    const QString zhElement = QString(QStringLiteral("木火土金水").at(dayElement));
    // Kept in element order so the same index picks the matching English name.
    const char *const en[] = {"Wood", "Fire", "Earth", "Metal", "Water"};
    // The two readings differ in advice: a strong day master should spend its energy, and a weak
    // one should seek support.
    if (strong)
        return Language::pick(
            lang,
            QStringLiteral("日主%1得令得助，身强有力。身强者宜泄宜耗，把旺盛的能量用在事业与创造上，"
                           "命局才能流通平衡。")
                .arg(zhElement),
            QStringLiteral("The %1 day master is well supported and strong. A strong day master does "
                           "best when its energy flows out into work and creation, which keeps the "
                           "chart in balance.")
                .arg(QString::fromLatin1(en[dayElement])));
    return Language::pick(
        lang,
        QStringLiteral("日主%1力量偏弱，需要印星与比劫的扶助。身弱者宜借助贵人、学习与团队，"
                       "量力而行，厚积薄发。")
            .arg(zhElement),
        QStringLiteral("The %1 day master is on the weak side and needs support from resources and "
                       "companions. Lean on mentors, learning and good teams, pace yourself and let "
                       "strength build over time.")
            .arg(QString::fromLatin1(en[dayElement])));
}

QString career(int favourable, Lang lang)
{
    // The modulo keeps any non-negative element in range; 7, for example, reads as earth.
    return pick(kCareer[favourable % 5], lang);
}

QString wealth(bool strong, int favourable, Lang lang)
{
    // The base sentence depends on strength, and the sentence on the favourable element is added
    // after it. Only the English part starts with a space, because Chinese needs none.
    const QString base =
        strong ? Language::pick(lang,
                                QStringLiteral("身强能任财，财运以主动争取为主，适合开拓与投资，"
                                               "但要控制风险，不宜孤注一掷。"),
                                QStringLiteral("A strong day master can carry wealth: money comes "
                                               "from taking the initiative, opening new ground and "
                                               "investing, as long as risk stays under control."))
               : Language::pick(lang,
                                QStringLiteral("身弱财多则难担，财运以稳健积累为主，宜守不宜攻，"
                                               "合伙求财比单打独斗更有利。"),
                                QStringLiteral("A weaker day master grows wealth by steady saving "
                                               "rather than bold moves; partnerships serve better "
                                               "than going it alone."));
    // Unlike strength, wealth applies the modulo before indexing both names.
    const QString zhElement = QString(QStringLiteral("木火土金水").at(favourable % 5));
    const char *const en[] = {"Wood", "Fire", "Earth", "Metal", "Water"};
    return base + Language::pick(
                      lang,
                      QStringLiteral("求财宜借%1之力，与%1相关的行业和方位更容易带来收益。").arg(zhElement),
                      QStringLiteral(" Income comes more easily through %1-related work and directions.")
                          .arg(QString::fromLatin1(en[favourable % 5])));
}

QString relationship(int dayElement, bool male, Lang lang)
{
    // The partner sentence ends in a comma or a semicolon so it leads straight into the element
    // entry.
    const QString spouse =
        male ? Language::pick(lang, QStringLiteral("男命以财星为妻星，"),
                              QStringLiteral("In a man's chart the wealth star stands for the partner; "))
             : Language::pick(lang, QStringLiteral("女命以官星为夫星，"),
                              QStringLiteral("In a woman's chart the officer star stands for the partner; "));
    // For example, a man's chart with day element 2 gets the wealth-star sentence followed by the
    // earth entry.
    return spouse + pick(kRelationship[dayElement % 5], lang);
}

QString health(int weakest, Lang lang)
{
    // The same modulo guard as career, applied to the weakest element.
    return pick(kHealth[weakest % 5], lang);
}

QString luck(int favourable, Lang lang)
{
    // Luck entries are looked up by the favourable element, like career.
    return pick(kLuck[favourable % 5], lang);
}

} // namespace ReadingTexts
