/*
 * Downloads the avatar image through the app's shared network manager and writes the bytes into a
 * new file in the private cache folder. Before sending, it refuses any address that fails the
 * https-or-local-http rule. The download is size-capped and follows redirects only within the same
 * origin. Every failure is logged under one heading and gives an empty result instead of an
 * exception. The file name comes from the current time, read from the app's clock when one is
 * installed.
 */
#include "utils/file_utils.h"

#include "config/app_settings.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/download_cap.h"
#include "utils/loggable_address.h"
#include "utils/private_files.h"
#include "utils/timing.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>

namespace {

const QString kCacheError = QStringLiteral("Error caching avatar");
constexpr Timing::Ms kAvatarTimeout{std::chrono::seconds(30)};

qint64 nowMs()
{
    // A clock in the installed app context takes precedence over system time, so tests can fix the
    // file names.
    if (AppContext::isInstalled() && AppContext::current().clock)
        return AppContext::current().clock->nowMs();
    return QDateTime::currentMSecsSinceEpoch();
}

// Why an address may not be fetched; none when it may.
std::optional<QString> refusal(const QUrl &url)
{
    if (FileUtils::isAllowedAvatarAddress(url))
        return std::nullopt;
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Invalid avatar address");
    return QStringLiteral("Refused avatar address with scheme \"%1\" for host \"%2\"")
        .arg(url.scheme().toLower(), url.host());
}

// Writes into a new file named after the time; a name already taken (two calls within one
// millisecond) moves on to the next number rather than overwriting the other avatar.
std::optional<QString> writeNewFile(const QString &dir, qint64 ms, const QByteArray &bytes, QString &error)
{
    // Example: at ms 1000 with avatar_1000.jpg already present, the NewOnly open fails, the file
    // exists, and avatar_1001.jpg is tried next; any other open failure ends the loop with an
    // error.
    for (qint64 n = ms;; ++n) {
        QFile file(QDir(dir).filePath(QStringLiteral("avatar_%1.jpg").arg(n)));
        if (!PrivateFiles::open(file, QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            error =
                QStringLiteral("Exception: cannot create %1: %2").arg(file.fileName(), file.errorString());
            return std::nullopt;
        }
        // A short write or a failed flush removes the partial file, so no truncated image is left
        // behind.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            error = QStringLiteral("Exception: cannot write %1: %2").arg(file.fileName(), file.errorString());
            file.close();
            file.remove();
            return std::nullopt;
        }
        file.close();
        return file.fileName();
    }
}

} // namespace

QString FileUtils::getAvatarCachePath()
{
    // The user's picture: the app's cache folder and this one are the owner's only, also
    // when an older version left them (and the avatars in them) open to others.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = cache + QStringLiteral("/avatars");
    PrivateFiles::ensureDir(cache);
    PrivateFiles::ensureDir(path);
    PrivateFiles::restrictFilesIn(path);
    return path;
}

bool FileUtils::isAllowedAvatarAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") ||
           (scheme == QStringLiteral("http") && AppSettings::isLoopbackHost(url.host()));
}

QCoro::Task<std::optional<QString>> FileUtils::cacheAvatarImage(const QString &url)
{
    const QUrl address(url);
    if (auto reason = refusal(address)) {
        AppLogger::error(kCacheError, *reason);
        co_return std::nullopt;
    }
    // Nothing is sent without an installed context that has a network manager.
    QNetworkAccessManager *network = AppContext::isInstalled() ? AppContext::current().network : nullptr;
    if (!network) {
        AppLogger::error(kCacheError, QStringLiteral("Exception: no network"));
        co_return std::nullopt;
    }

    QNetworkRequest request(address);
    request.setTransferTimeout(Timing::scaledMs(kAvatarTimeout));
    // As every request of the app: a redirect is followed within its origin only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);
    DownloadCap::apply(reply.data(), avatarMaxBytes);
    // The reply is awaited through a QPointer: if the reply is destroyed during the wait, the
    // pointer becomes null and the download counts as cancelled.
    co_await reply.data();
    if (!reply) {
        AppLogger::error(kCacheError, QStringLiteral("Exception: request cancelled"));
        co_return std::nullopt;
    }
    // Deletion waits for a later turn of the event loop, so the attributes and body can still be
    // read below.
    reply->deleteLater();
    if (DownloadCap::wasCapped(reply.data())) {
        AppLogger::error(kCacheError,
                         QStringLiteral("Exception: avatar larger than %1 bytes").arg(avatarMaxBytes));
        co_return std::nullopt;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status other than 200 ends here without a log line.
    if (status.isValid() && status.toInt() != 200)
        co_return std::nullopt;
    // Reached only with status 200 or no status: a transport error, or a missing HTTP status, is
    // logged with the address in loggable form.
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        AppLogger::error(kCacheError, QStringLiteral("Exception: ") +
                                          withLoggableAddress(reply->errorString(), reply->url()));
        co_return std::nullopt;
    }
    const QByteArray body = reply->readAll();

    QString error;
    // Asking for the cache path here recreates the folder if it was cleared since the last call.
    auto path = writeNewFile(getAvatarCachePath(), nowMs(), body, error);
    if (!path)
        AppLogger::error(kCacheError, error);
    co_return path;
}

void FileUtils::clearAvatarCache()
{
    const QString path = getAvatarCachePath();
    QDir dir(path);
    if (dir.exists() && !dir.removeRecursively())
        AppLogger::error(QStringLiteral("Error clearing avatar cache"),
                         QStringLiteral("Exception: cannot delete ") + path);
}
