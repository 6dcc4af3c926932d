#include "main/cached_network_factory.h"

#include "utils/download_cap.h"
#include "utils/private_files.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

namespace {
class CappedNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // Pictures named by the server come from where it said: a redirect is followed
        // within the same scheme, host and port only, as the app's own requests are,
        // also when the redirect itself comes out of the disk cache.
        QNetworkRequest sameOrigin(request);
        sameOrigin.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, sameOrigin, data);
        DownloadCap::apply(reply, DownloadCap::limitFor(request.url()));
        return reply;
    }
};
} // namespace

QNetworkAccessManager *CachedNetworkFactory::create(QObject *parent)
{
    auto *manager = new CappedNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    // Images the user looked at (avatars among them): made owner-only before the disk
    // cache creates anything inside.
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString images = root + QStringLiteral("/images");
    PrivateFiles::ensureDir(root);
    PrivateFiles::ensureDir(images);
    cache->setCacheDirectory(images);
    cache->setMaximumCacheSize(200LL * 1024 * 1024);
    manager->setCache(cache);
    return manager;
}
