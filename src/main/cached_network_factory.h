#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Network images in QML go through a disk cache in <cache>/images, so thumbnails
// and avatars seen once load without a request.
class CachedNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
