#pragma once

#include "media/media_json.h"

#include <QList>
#include <QSize>
#include <QString>

// What the server's catalogue holds on a fresh data dir: the categories,
// the designs of the generated pictures and videos, and their texts.
namespace MediaSeed {

enum class Motif { Taiji, Bagua, Mountains, Clouds, Calligraphy, Stars, Breath };
enum class Palette { Azure, Cinnabar, InkJade, Gold, Violet, Moon };
enum class Product { Incense, Talisman, BaguaMirror, PeachSword, JadePendant, PrayerBeads, Luopan, Calabash };

struct Category
{
    QString key;
    QString type; // "video" or "image"
    MediaJson::Text name;
    MediaJson::Text description;
};

// Paths are relative to the media folder.
struct Content
{
    QString categoryKey;
    QString type;
    MediaJson::Text title;
    MediaJson::Text description;
    QList<MediaJson::Text> tags;
    QString filePath;
    QString thumbnail;
    QSize size;
    int durationSeconds = 0; // videos only
    Motif motif = Motif::Taiji;
    Palette palette = Palette::Azure;
    QString word; // the characters a calligraphy design writes
};

struct ProductImage
{
    Product kind;
    QString filePath;
    MediaJson::Text name;
};

QList<Category> categories();
QList<Content> wallpapers();
QList<Content> videos();
QList<ProductImage> products();

inline constexpr int kThumbWidth = 360;
inline constexpr int kVideoFps = 12;

// The smaller rendition of a file lives in a "low" folder beside it.
QString lowRenditionPath(const QString &relativePath);

} // namespace MediaSeed
