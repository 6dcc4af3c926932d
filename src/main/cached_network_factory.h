#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Network images in QML go through a disk cache in <cache>/images, so thumbnails
// and avatars seen once load without a request; every download is size-capped
// (utils/download_cap.h), so a huge or endless reply cannot fill the memory; a
// redirect is followed only within the same scheme, host and port.
class CachedNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
