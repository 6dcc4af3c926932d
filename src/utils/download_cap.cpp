#include "utils/download_cap.h"

#include <QHash>
#include <QMutex>
#include <QNetworkReply>
#include <QUrl>

namespace {
constexpr char kCapped[] = "downloadCapped";
// Kept small: one entry per avatar address a view has shown.
constexpr qsizetype kMaxAddresses = 256;

QMutex &addressLock()
{
    static QMutex lock;
    return lock;
}

QHash<QUrl, qint64> &addressLimits()
{
    static QHash<QUrl, qint64> limits;
    return limits;
}
} // namespace

void DownloadCap::apply(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return;
    const auto check = [reply, maxBytes](qint64 received, qint64 total) {
        if (reply->property(kCapped).toBool())
            return;
        if (received > maxBytes || total > maxBytes) {
            // A reply that came whole in one go is refused all the same.
            reply->setProperty(kCapped, true);
            if (!reply->isFinished())
                reply->abort();
        }
    };
    // Progress is reported at most every so often; the data waiting to be read tells
    // with every chunk (the callers read once the reply is complete).
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable(), -1); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, check] { check(reply->bytesAvailable(), -1); });
    // The announced length is known with the headers, before any progress.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            check(0, length.toLongLong());
    });
}

bool DownloadCap::wasCapped(const QNetworkReply *reply)
{
    return reply && reply->property(kCapped).toBool();
}

void DownloadCap::limitAddress(const QUrl &url, qint64 maxBytes)
{
    QMutexLocker locker(&addressLock());
    auto &limits = addressLimits();
    if (limits.size() >= kMaxAddresses && !limits.contains(url))
        limits.clear();
    limits.insert(url, maxBytes);
}

qint64 DownloadCap::limitFor(const QUrl &url)
{
    QMutexLocker locker(&addressLock());
    return addressLimits().value(url, imageMaxBytes);
}
