#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One wallpaper of the media catalogue. fromJson raises FormatError when "id" is
// missing or any key holds the wrong JSON type; width and height read 0 when the
// server leaves them out. toJson writes every key, absent optional ones as null.
struct WallpaperContent
{
    qint64 id = 0;
    std::optional<qint64> categoryId;
    std::optional<QString> categoryName;
    QString title;
    std::optional<QString> type;
    QString filePath; // the full picture: absolute, or relative to the media host
    std::optional<QString> thumbnail;
    std::optional<qint64> fileSize;
    int width = 0;
    int height = 0;
    std::optional<QString> description;
    std::optional<QStringList> tags;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<QDateTime> createdAt;

    static WallpaperContent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const WallpaperContent &) const = default;
};

// One page of wallpapers as the grid pages through them. The empty result (also the
// answer to any failure) has page 1 of 1, so paging stops.
struct WallpaperPageResult
{
    QList<WallpaperContent> list;
    int currentPage = 1;
    int lastPage = 1;
    qint64 total = 0;

    QJsonObject toJson() const; // "list", "current_page", "last_page", "total"
    bool operator==(const WallpaperPageResult &) const = default;
};
