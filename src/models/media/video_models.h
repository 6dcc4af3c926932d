#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Records of the backend's media catalogue. fromJson raises FormatError when a
// required key is missing or any key holds the wrong JSON type; absent and null
// optional keys stay empty. toJson writes every key, absent optional ones as null.

// One video.
struct VideoContent
{
    qint64 id = 0;
    std::optional<qint64> categoryId;
    std::optional<QString> categoryName;
    QString title;
    std::optional<QString> type;
    QString filePath; // absolute, or relative to the media host
    std::optional<QString> thumbnail;
    std::optional<qint64> fileSize;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> duration; // seconds
    std::optional<QString> description;
    std::optional<QStringList> tags;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<QDateTime> createdAt;

    static VideoContent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const VideoContent &) const = default;
};

// One category of the catalogue; VideoCategory and Category (the wallpapers') share
// the form and differ only in their text form's name.
template <typename Self>
struct CatalogueCategory
{
    qint64 id = 0;
    std::optional<qint64> parentId;
    QString name;
    std::optional<QString> type;
    std::optional<int> level;
    std::optional<QString> path;
    std::optional<QString> description;
    std::optional<QString> coverImage;
    std::optional<QList<Self>> children;

    static Self fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const CatalogueCategory &) const = default;
};

struct VideoCategory : CatalogueCategory<VideoCategory>
{
    static constexpr const char *recordName = "VideoCategory";
    bool operator==(const VideoCategory &) const = default;
};

struct Category : CatalogueCategory<Category>
{
    static constexpr const char *recordName = "Category";
    bool operator==(const Category &) const = default;
};

extern template struct CatalogueCategory<VideoCategory>;
extern template struct CatalogueCategory<Category>;
