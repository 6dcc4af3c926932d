#pragma once

#include "media/media_seed.h"

#include <QSqlDatabase>
#include <QString>

// Creates the catalogue tables (media_*) and fills them once per database.
class MediaCatalogueSetup
{
public:
    MediaCatalogueSetup(const QString &connectionName, const QString &mediaDir);

    bool createTables();
    bool isSeeded();
    // Inserts the categories and contents; file sizes come from the files on disk.
    bool seed(const QList<MediaSeed::Category> &categories, const QList<MediaSeed::Content> &contents);
    // After files were made again: sizes follow what is on disk.
    bool refreshFileSizes();

private:
    QSqlDatabase db() const;

    QString m_connectionName;
    QString m_mediaDir;
};
