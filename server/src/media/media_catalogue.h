#pragma once

#include "media/media_json.h"
#include "media/media_seed.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Queries of the catalogue tables (media_*). All SQL takes its values through
// bound parameters; only fixed column names are put into the text.
class MediaCatalogue
{
public:
    MediaCatalogue(const QString &connectionName, const QString &mediaDir, const QString &publicBase);

    struct PageRequest
    {
        QString type;                     // empty: every type
        std::optional<qint64> categoryId; // includes the category's children
        qint64 page = 1;
        qint64 pageSize = 10;
        MediaJson::Language language = MediaJson::Language::Zh;
        qint64 userId = 0;
    };

    enum class Outcome { Ok, NotFound, Failed };

    struct PageResult
    {
        Outcome outcome = Outcome::Ok;
        QJsonObject data;
    };
    PageResult contents(const PageRequest &request);

    struct CategoryResult
    {
        Outcome outcome = Outcome::Ok;
        QJsonArray list;
    };
    CategoryResult categories(const QString &type, qint64 parentId, MediaJson::Language language);

    struct Counter
    {
        Outcome outcome = Outcome::Ok;
        qint64 value = 0;
        bool changed = false;
    };
    Counter addView(qint64 contentId);
    // One like per user: a repeated like changes nothing.
    Counter addLike(qint64 contentId, qint64 userId);

private:
    QSqlDatabase db() const;
    QString address(const QString &relativePath, bool absolute) const;
    std::optional<bool> categoryExists(qint64 id);
    QJsonArray categoryLevel(const QString &type, qint64 parentId, MediaJson::Language language, int depth,
                             bool &ok);

    QString m_connectionName;
    QString m_mediaDir;
    QString m_publicBase;
};
