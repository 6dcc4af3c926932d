/*
 * Builds the fixed seed catalogue in code: category rows, wallpaper and video content items, and
 * product images, each with simplified, traditional and English text. Wallpapers and videos are
 * expanded from compact plan tables. For each plan row, the code looks up its motif's slug, name
 * and description, and for wallpapers also its palette's name. From these it derives a numbered
 * base file name, a title, tags and a pixel size. The lookup tables are function-local statics
 * built once on first use, while the public functions return freshly built lists on every call;
 * numbering follows plan order, so reordering rows renames the generated files.
 */
#include "media/media_seed.h"

namespace MediaSeed {

using MediaJson::Text;

namespace {

// Pairs a palette with its display name in three scripts; the table below has one row for each of
// the six Palette values.
struct PaletteName
{
    Palette palette;
    Text name;
};

// Static local initialised once on first call, so the returned reference stays valid for the rest
// of the program.
const QList<PaletteName> &paletteNames()
{
    static const QList<PaletteName> names = {
        {Palette::Azure, {"青玄", "青玄", "Azure Mystery"}},
        {Palette::Cinnabar, {"朱砂", "硃砂", "Cinnabar"}},
        {Palette::InkJade, {"墨玉", "墨玉", "Ink Jade"}},
        {Palette::Gold, {"金辉", "金輝", "Golden Glow"}},
        {Palette::Violet, {"紫霞", "紫霞", "Violet Haze"}},
        {Palette::Moon, {"月白", "月白", "Moon White"}},
    };
    return names;
}

// Linear scan over the six rows; a palette with no row yields a default Text, which would leave
// wallpaper titles with only the separator and add an empty tag.
Text paletteName(Palette palette)
{
    for (const PaletteName &entry : paletteNames()) {
        if (entry.palette == palette)
            return entry.name;
    }
    return {};
}

// Per-motif slug used in file names, plus display name and description; each of the seven Motif
// values has a row.
struct MotifText
{
    Motif motif;
    QString slug;
    Text name;
    Text description;
};

const QList<MotifText> &motifTexts()
{
    static const QList<MotifText> texts = {
        {Motif::Taiji,
         "taiji",
         {"太极图", "太極圖", "Taiji Diagram"},
         {"阴阳相抱，动静相生。", "陰陽相抱，動靜相生。",
          "Yin and yang embrace; stillness and motion give rise to each other."}},
        {Motif::Bagua,
         "bagua",
         {"先天八卦", "先天八卦", "Fuxi Bagua"},
         {"乾坤定位，八卦环列，象天地万物之变。", "乾坤定位，八卦環列，象天地萬物之變。",
          "Heaven and Earth in place, the eight trigrams circle all change under heaven."}},
        {Motif::Mountains,
         "peaks",
         {"云山", "雲山", "Misty Peaks"},
         {"远山含黛，云雾出岫，洞天福地之景。", "遠山含黛，雲霧出岫，洞天福地之景。",
          "Distant peaks and drifting mist, a glimpse of the blessed grotto-heavens."}},
        {Motif::Clouds,
         "clouds",
         {"祥云", "祥雲", "Auspicious Clouds"},
         {"祥云缭绕，瑞气盈门。", "祥雲繚繞，瑞氣盈門。",
          "Auspicious clouds swirl and good fortune fills the gate."}},
        {Motif::Calligraphy,
         "ink",
         {"墨韵", "墨韻", "Ink Rhythm"},
         {"以笔墨写道意，静观自得。", "以筆墨寫道意，靜觀自得。",
          "The Way written in brush and ink, to be contemplated in stillness."}},
        {Motif::Stars,
         "dipper",
         {"北斗", "北斗", "Northern Dipper"},
         {"北斗七星，斗柄所指，四时自成。", "北斗七星，斗柄所指，四時自成。",
          "The seven stars of the Dipper: where its handle points, the seasons turn."}},
        {Motif::Breath,
         "breath",
         {"吐纳", "吐納", "Breathing"},
         {"一呼一吸，导引吐纳，养气安神。", "一呼一吸，導引吐納，養氣安神。",
          "Breathe out, breathe in: guiding the qi to calm the spirit."}},
    };
    return texts;
}

const MotifText &motifText(Motif motif)
{
    for (const MotifText &entry : motifTexts()) {
        if (entry.motif == motif)
            return entry;
    }
    // Fallback to the first row (Taiji) for a motif with no row, so the result is always a
    // reference into the static table, never to a temporary.
    return motifTexts().first();
}

// A word a calligraphy wallpaper writes: a non-empty key replaces the motif slug in the file name,
// and text replaces the motif name in the title.
struct Word
{
    QString key;
    Text text;
};

// Added to every item: third tag on wallpapers, second on videos.
const Text kDaoist{"道家", "道家", "Daoism"};

// One wallpaper design; landscape picks 1920x1080 instead of 1080x1920.
struct WallpaperPlan
{
    QString categoryKey;
    Motif motif;
    Palette palette;
    bool landscape;
    Word word;
};

} // namespace

// Eight categories, four of type video and four of type image; their keys are the categoryKey
// values the wallpaper and video plans below refer to.
QList<Category> categories()
{
    return {
        {"taichi",
         "video",
         {"太极功夫", "太極功夫", "Tai Chi"},
         {"太极拳与太极图的动静之道。", "太極拳與太極圖的動靜之道。",
          "The moving stillness of Tai Chi and the Taiji diagram."}},
        {"daodejing",
         "video",
         {"道德经讲读", "道德經講讀", "Tao Te Ching Readings"},
         {"老子五千言，一句一得。", "老子五千言，一句一得。",
          "Laozi's five thousand words, one line at a time."}},
        {"daoyin",
         "video",
         {"养生导引", "養生導引", "Daoyin & Breathing"},
         {"导引吐纳，调身调息调心。", "導引吐納，調身調息調心。",
          "Daoyin and breathing to settle body, breath and mind."}},
        {"temples",
         "video",
         {"宫观名山", "宮觀名山", "Temples & Sacred Mountains"},
         {"洞天福地，名山宫观。", "洞天福地，名山宮觀。", "Grotto-heavens, sacred peaks and their temples."}},
        {"yinyang",
         "image",
         {"太极八卦", "太極八卦", "Yin-Yang & Bagua"},
         {"阴阳与八卦的图像。", "陰陽與八卦的圖像。", "Images of yin, yang and the eight trigrams."}},
        {"landscape",
         "image",
         {"山水云烟", "山水雲煙", "Mountains & Mist"},
         {"云山雾海，天地清宁。", "雲山霧海，天地清寧。", "Cloudy peaks and seas of mist."}},
        {"calligraphy",
         "image",
         {"道家书法", "道家書法", "Daoist Calligraphy"},
         {"道、德、自然，一笔一画。", "道、德、自然，一筆一畫。", "Dao, De and Ziran, stroke by stroke."}},
        {"sky",
         "image",
         {"祥云星宿", "祥雲星宿", "Clouds & Constellations"},
         {"祥云与星宿。", "祥雲與星宿。", "Auspicious clouds and the lunar mansions."}},
    };
}

// Inserts "low/" before the last path segment: "wallpapers/wp_01_taiji.jpg" becomes
// "wallpapers/low/wp_01_taiji.jpg", and a bare "a.jpg" becomes "low/a.jpg".
QString lowRenditionPath(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("low/") + relativePath;
    return relativePath.left(slash + 1) + QStringLiteral("low/") + relativePath.mid(slash + 1);
}

// Expands 22 plan rows (7 yinyang, 6 landscape, 5 calligraphy, 4 sky) into image items.
QList<Content> wallpapers()
{
    // Default Word with an empty key; plans using it fall back to the motif's name and slug.
    const Word none;
    const Word dao{"dao", {"道", "道", "Dao"}};
    const Word de{"de", {"德", "德", "De"}};
    const Word taiji{"taiji", {"太极", "太極", "Taiji"}};
    const Word wuwei{"wuwei", {"无为", "無為", "Wu Wei"}};
    const Word ziran{"ziran", {"自然", "自然", "Ziran"}};
    const Word water{"water", {"上善若水", "上善若水", "Highest Good Is Like Water"}};

    const QList<WallpaperPlan> plans = {
        {"yinyang", Motif::Taiji, Palette::Azure, false, none},
        {"yinyang", Motif::Bagua, Palette::Gold, false, none},
        {"yinyang", Motif::Taiji, Palette::Cinnabar, true, none},
        {"yinyang", Motif::Bagua, Palette::InkJade, false, none},
        {"yinyang", Motif::Taiji, Palette::Moon, false, none},
        {"yinyang", Motif::Bagua, Palette::Violet, true, none},
        {"yinyang", Motif::Taiji, Palette::Gold, false, none},
        {"landscape", Motif::Mountains, Palette::InkJade, false, none},
        {"landscape", Motif::Mountains, Palette::Azure, true, none},
        {"landscape", Motif::Clouds, Palette::Moon, false, none},
        {"landscape", Motif::Mountains, Palette::Violet, false, none},
        {"landscape", Motif::Clouds, Palette::Cinnabar, true, none},
        {"landscape", Motif::Mountains, Palette::Gold, false, none},
        {"calligraphy", Motif::Calligraphy, Palette::Moon, false, dao},
        {"calligraphy", Motif::Calligraphy, Palette::Cinnabar, false, de},
        {"calligraphy", Motif::Calligraphy, Palette::InkJade, true, taiji},
        {"calligraphy", Motif::Calligraphy, Palette::Gold, false, wuwei},
        {"calligraphy", Motif::Calligraphy, Palette::Azure, false, ziran},
        {"sky", Motif::Stars, Palette::Violet, false, none},
        {"sky", Motif::Clouds, Palette::Azure, false, none},
        {"sky", Motif::Stars, Palette::InkJade, true, water},
        {"sky", Motif::Clouds, Palette::Gold, false, none},
    };

    QList<Content> list;
    // One 1-based counter across all categories, so base names stay unique even where motif and
    // slug repeat.
    int number = 0;
    for (const WallpaperPlan &plan : plans) {
        ++number;
        const MotifText &motif = motifText(plan.motif);
        const Text palette = paletteName(plan.palette);
        // A plan with a word uses it in both title and file name; the 14th plan (Calligraphy,
        // Moon, dao) gets subject 道 and slug "dao".
        const Text subject = plan.word.key.isEmpty() ? motif.name : plan.word.text;
        const QString slug = plan.word.key.isEmpty() ? motif.slug : plan.word.key;
        // Number padded to at least two digits, then slug: the first plan gives "wp_01_taiji", the
        // 14th "wp_14_dao".
        const QString base = QStringLiteral("wp_%1_%2").arg(number, 2, 10, QChar(u'0')).arg(slug);
        Content item;
        item.categoryKey = plan.categoryKey;
        item.type = QStringLiteral("image");
        // Chinese titles put the palette first joined by a middle dot, English puts the subject
        // first: the 14th plan reads "Dao · Moon White".
        item.title = {palette.zh + "·" + subject.zh, palette.zhTw + "·" + subject.zhTw,
                      subject.en + " · " + palette.en};
        item.description = motif.description;
        item.tags = {motif.name, palette, kDaoist};
        item.filePath = QStringLiteral("wallpapers/%1.jpg").arg(base);
        item.thumbnail = QStringLiteral("wallpapers/thumbs/%1_thumb.jpg").arg(base);
        item.size = plan.landscape ? QSize(1920, 1080) : QSize(1080, 1920);
        item.motif = plan.motif;
        item.palette = plan.palette;
        // Taken from the plan's word whether or not it has one; plans using none get the zh of a
        // default-constructed Text.
        item.word = plan.word.text.zh;
        list.append(item);
    }
    return list;
}

// Eight short video items, numbered with their own counter from 1; unlike wallpapers, the slug
// comes straight from the plan, not from the motif.
QList<Content> videos()
{
    // Here word holds the characters to draw as given, and each plan carries its own title instead
    // of one composed from palette and motif.
    struct VideoPlan
    {
        QString categoryKey;
        QString slug;
        Motif motif;
        Palette palette;
        bool landscape;
        int seconds;
        QString word;
        Text title;
    };
    const QList<VideoPlan> plans = {
        {"taichi",
         "taiji",
         Motif::Taiji,
         Palette::Azure,
         false,
         3,
         {},
         {"太极运转", "太極運轉", "The Turning Taiji"}},
        {"taichi",
         "bagua",
         Motif::Bagua,
         Palette::Gold,
         true,
         4,
         {},
         {"八卦周天", "八卦周天", "Bagua Round of Heaven"}},
        {"daodejing",
         "dao",
         Motif::Calligraphy,
         Palette::InkJade,
         false,
         3,
         "道",
         {"道可道，非常道", "道可道，非常道", "The Dao That Can Be Told"}},
        {"daodejing",
         "water",
         Motif::Calligraphy,
         Palette::Moon,
         false,
         4,
         "上善若水",
         {"上善若水", "上善若水", "Highest Good Is Like Water"}},
        {"daoyin",
         "breath",
         Motif::Breath,
         Palette::Violet,
         false,
         4,
         {},
         {"吐纳调息", "吐納調息", "Breathing In, Breathing Out"}},
        {"daoyin",
         "cloudhands",
         Motif::Clouds,
         Palette::Cinnabar,
         true,
         3,
         {},
         {"云手", "雲手", "Cloud Hands"}},
        {"temples",
         "wudang",
         Motif::Mountains,
         Palette::InkJade,
         false,
         4,
         {},
         {"武当云海", "武當雲海", "Sea of Clouds over Wudang"}},
        {"temples",
         "dipper",
         Motif::Stars,
         Palette::Violet,
         true,
         3,
         {},
         {"北斗夜观", "北斗夜觀", "Night Watch of the Dipper"}},
    };

    QList<Content> list;
    int number = 0;
    for (const VideoPlan &plan : plans) {
        ++number;
        const MotifText &motif = motifText(plan.motif);
        // The third plan gives "vid_03_dao".
        const QString base = QStringLiteral("vid_%1_%2").arg(number, 2, 10, QChar(u'0')).arg(plan.slug);
        Content item;
        item.categoryKey = plan.categoryKey;
        item.type = QStringLiteral("video");
        item.title = plan.title;
        item.description = motif.description;
        // No palette tag, unlike wallpapers.
        item.tags = {motif.name, kDaoist};
        item.filePath = QStringLiteral("videos/%1.webm").arg(base);
        item.thumbnail = QStringLiteral("videos/thumbs/%1_thumb.jpg").arg(base);
        // A third of the wallpaper dimensions: 640x360 landscape or 360x640 portrait.
        item.size = plan.landscape ? QSize(640, 360) : QSize(360, 640);
        item.durationSeconds = plan.seconds;
        item.motif = plan.motif;
        item.palette = plan.palette;
        item.word = plan.word;
        list.append(item);
    }
    return list;
}

// One image for each of the eight Product values, at fixed paths under products/.
QList<ProductImage> products()
{
    return {
        {Product::Incense, "products/incense.jpg", {"线香", "線香", "Incense Sticks"}},
        {Product::Talisman, "products/talisman.jpg", {"平安符", "平安符", "Peace Talisman"}},
        {Product::BaguaMirror, "products/bagua_mirror.jpg", {"八卦镜", "八卦鏡", "Bagua Mirror"}},
        {Product::PeachSword, "products/peach_wood_sword.jpg", {"桃木剑", "桃木劍", "Peach-Wood Sword"}},
        {Product::JadePendant, "products/jade_pendant.jpg", {"玉佩", "玉珮", "Jade Pendant"}},
        {Product::PrayerBeads, "products/prayer_beads.jpg", {"手串", "手串", "Prayer Beads"}},
        {Product::Luopan, "products/luopan.jpg", {"罗盘", "羅盤", "Luopan Compass"}},
        {Product::Calabash, "products/calabash.jpg", {"葫芦", "葫蘆", "Calabash Gourd"}},
    };
}

} // namespace MediaSeed
