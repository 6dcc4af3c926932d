/*
 * Holds a fixed list of ten products, two per element, and turns it into recommendations. pickFor
 * orders the ids with the favourable element's products first. toJson builds the JSON the app
 * reads for up to limit of them, using imageFor to choose each picture. productPage renders one
 * product as a small HTML page. All members are static, and byId scans the list for each lookup.
 */
#include "ai/product_catalogue.h"

#include "bazi/bazi_names.h"

#include <algorithm>

const QList<ProductCatalogue::Product> &ProductCatalogue::all()
{
    // A function-local static, built on the first call and returned by reference from then on; ids
    // run 1 to 10 in list order.
    static const QList<Product> products{
        {1, 0, u"绿檀木手串", "Green Sandalwood Beads", u"清香宜人的绿檀木，助长木气、安神静心。",
         "Fragrant green sandalwood that nourishes Wood energy and calms the mind.", 158},
        {2, 0, u"桃木八卦镜", "Peach-wood Bagua Mirror", u"桃木雕刻八卦镜，悬于门楣，镇宅纳福。",
         "A carved peach-wood bagua mirror to hang above the door for a peaceful home.", 88},
        {3, 1, u"沉香线香", "Agarwood Incense", u"天然沉香线香，一炉清香，净化空间、提振火气。",
         "Natural agarwood incense that clears the room and lifts Fire energy.", 128},
        {4, 1, u"朱砂平安扣", "Cinnabar Peace Charm", u"朱砂平安扣，红绳佩戴，祈求平安顺遂。",
         "A cinnabar peace charm on a red cord, worn for safety and smooth days.", 188},
        {5, 2, u"黄水晶貔貅", "Citrine Pixiu", u"黄水晶雕刻貔貅，守财聚气，稳固土气。",
         "A citrine pixiu that guards savings and steadies Earth energy.", 168},
        {6, 2, u"太极陶瓷香炉", "Taiji Ceramic Incense Burner", u"太极纹陶瓷香炉，阴阳调和，适合书房静室。",
         "A ceramic incense burner with the taiji pattern, for a study or a quiet room.", 238},
        {7, 3, u"五帝钱", "Five Emperors' Coins", u"五帝古钱串，挂于门口，招财化煞。",
         "A string of five emperors' coins to hang by the entrance for prosperity.", 99},
        {8, 3, u"铜葫芦", "Brass Gourd", u"黄铜葫芦，寓意福禄，调和金气。",
         "A brass gourd for blessings and balanced Metal energy.", 199},
        {9, 4, u"黑曜石手串", "Obsidian Bracelet", u"黑曜石手串，补益水气，沉稳心神。",
         "An obsidian bracelet that adds Water energy and steadies the mind.", 66},
        {10, 4, u"平安符", "Peace Talisman", u"道观手书平安符，随身携带，出入平安。",
         "A hand-written temple talisman to carry for safe travels.", 36},
    };
    return products;
}

std::optional<ProductCatalogue::Product> ProductCatalogue::byId(int id)
{
    for (const Product &p : all()) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

// Splitting into two lists keeps catalogue order within each group. For favourable 2 the result is
// 5, 6, 1, 2, 3, 4, 7, 8, 9, 10. A value with no products puts none first and returns all ids in
// list order.
QList<int> ProductCatalogue::pickFor(int favourableElement)
{
    QList<int> first;
    QList<int> rest;
    for (const Product &p : all())
        (p.element == favourableElement ? first : rest).append(p.id);
    return first + rest;
}

QString ProductCatalogue::imageFor(int id, const QStringList &imagePaths)
{
    // Without pictures no path can be chosen, and the fallback modulo below needs a non-zero size.
    if (imagePaths.isEmpty())
        return {};
    const std::optional<Product> p = byId(id);
    // The picture of the product's kind, by the words of its English name.
    static const QList<QPair<QStringList, QString>> kinds{
        {{QStringLiteral("beads"), QStringLiteral("bracelet")}, QStringLiteral("prayer_beads")},
        {{QStringLiteral("mirror")}, QStringLiteral("bagua_mirror")},
        {{QStringLiteral("incense")}, QStringLiteral("incense")},
        {{QStringLiteral("sword")}, QStringLiteral("peach_wood_sword")},
        {{QStringLiteral("charm"), QStringLiteral("talisman")}, QStringLiteral("talisman")},
        {{QStringLiteral("compass"), QStringLiteral("luopan"), QStringLiteral("coins")}, QStringLiteral("luopan")},
        {{QStringLiteral("gourd"), QStringLiteral("calabash")}, QStringLiteral("calabash")},
        {{QStringLiteral("pixiu"), QStringLiteral("jade"), QStringLiteral("pendant")}, QStringLiteral("jade_pendant")},
    };
    // An unknown id skips the kind match and goes straight to the spread fallback.
    if (p) {
        const QString name = QString::fromUtf8(p->nameEn).toLower();
        // Kinds are tried in list order. A kind counts only when one of its words is in the
        // lowered English name and some path contains a slash, the file name and a dot; otherwise
        // the next kind is tried. Citrine Pixiu matches pixiu and takes the jade_pendant picture,
        // and Five Emperors' Coins takes luopan.
        for (const auto &[words, file] : kinds) {
            if (!std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return name.contains(w); }))
                continue;
            for (const QString &path : imagePaths)
                if (path.contains(QLatin1Char('/') + file + QLatin1Char('.')))
                    return path;
        }
    }
    // Spread fallback: with three paths, id 7 takes index (7 - 1) % 3 = 0.
    return imagePaths.at((id - 1) % imagePaths.size());
}

QJsonArray ProductCatalogue::toJson(const QList<int> &ids, int limit, Lang lang,
                                    const QStringList &imagePaths, const QString &publicBase)
{
    QJsonArray list;
    for (int id : ids) {
        // The limit counts only products actually added; ids not in the catalogue are skipped
        // without using a slot.
        if (list.size() >= limit)
            break;
        const std::optional<Product> p = byId(id);
        if (!p)
            continue;
        const QString path = imageFor(p->id, imagePaths);
        QJsonObject o{{QStringLiteral("id"), p->id},
                      {QStringLiteral("name"),
                       Language::pick(lang, QString::fromUtf16(p->nameZh), QString::fromUtf8(p->nameEn))},
                      {QStringLiteral("description"),
                       Language::pick(lang, QString::fromUtf16(p->blurbZh), QString::fromUtf8(p->blurbEn))},
                      {QStringLiteral("price"), p->price},
                      {QStringLiteral("element"), BaziNames::elementName(p->element, lang)}};
        // Even ids get the relative path and an empty url. Odd ids get absolute thumbnail and
        // image addresses plus a product page url built on publicBase.
        if (p->id % 2 == 0) {
            o.insert(QStringLiteral("image"), path); // resolved by the app against its API base
            o.insert(QStringLiteral("url"), QString());
        } else {
            // An empty path stays empty instead of becoming publicBase alone.
            const QString absolute = path.isEmpty() ? QString() : publicBase + path;
            o.insert(QStringLiteral("thumbnail"), absolute);
            o.insert(QStringLiteral("image"), absolute);
            o.insert(QStringLiteral("url"), publicBase + QStringLiteral("/api/product/%1").arg(p->id));
        }
        list.append(o);
    }
    return list;
}

QString ProductCatalogue::featureText(int favourableElement, Lang lang)
{
    return Language::pick(lang,
                          QStringLiteral("根据您八字的喜用神「%1」，为您挑选以下开运好物：")
                              .arg(BaziNames::elementChar(favourableElement)),
                          QStringLiteral("Chosen for your useful element, %1:")
                              .arg(BaziNames::elementName(favourableElement, lang)));
}

// Name, blurb and image address are HTML-escaped before they are inserted. The price goes through
// QString::number, so 158 prints as 158.
QByteArray ProductCatalogue::productPage(const Product &p, Lang lang, const QString &imageUrl)
{
    const QString name = Language::pick(lang, QString::fromUtf16(p.nameZh), QString::fromUtf8(p.nameEn));
    const QString blurb = Language::pick(lang, QString::fromUtf16(p.blurbZh), QString::fromUtf8(p.blurbEn));
    QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body style=\"font-family:sans-serif;max-width:40em;margin:2em auto\">"
                       "<h1>%1</h1>")
            .arg(name.toHtmlEscaped());
    if (!imageUrl.isEmpty())
        html += QStringLiteral("<img src=\"%1\" alt=\"\" style=\"max-width:100%\">")
                    .arg(imageUrl.toHtmlEscaped());
    html += QStringLiteral("<p>%1</p><p><strong>%2</strong></p></body></html>")
                .arg(blurb.toHtmlEscaped(), QString::number(p.price));
    return html.toUtf8();
}
