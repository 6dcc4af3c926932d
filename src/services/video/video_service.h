#pragma once

#include "models/media/video_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class QObject;

// One page of the catalogue: "list", "current_page", "last_page", "total".
struct VideoPageResult
{
    QList<VideoContent> list;
    int currentPage = 1;
    int lastPage = 1;
    int total = 0;
    bool operator==(const VideoPageResult &) const = default;
};

// The videos of the catalogue for the video pages: categories and first pages kept in
// memory, likes and views recorded, a reduced quality on a slow connection, and
// downloaded videos kept as files in the temporary directory.
//
// Calls that take an owner belong to it (a page): when it is destroyed the request is
// aborted and the awaiting flow ends with OwnerGone.
class VideoService
{
public:
    static VideoService &instance();
    // A fresh service (caches, flags and the probe's clock) for the next test case.
    static void resetForTests();

    QCoro::Task<> initialize(QObject *owner = nullptr);
    // Never throws (but for OwnerGone): the cached list, else empty, on failure.
    QCoro::Task<QList<VideoCategory>> getCategories(bool useCache = true, QObject *owner = nullptr);
    // Never throws (but for OwnerGone): the cached first page under the key, else the
    // empty page result, on failure.
    QCoro::Task<VideoPageResult> getVideos(std::optional<qint64> categoryId, int page, int pageSize,
                                           bool useCache = true, QObject *owner = nullptr);
    // The same page, but a page the server did not give raises its failure instead of
    // answering with the cache or the empty page: a screen must not show a failure as an
    // empty catalogue. A "code" other than 0 or a reply without "data" raises
    // ApiException with the server's message.
    QCoro::Task<VideoPageResult> fetchVideos(std::optional<qint64> categoryId, int page, int pageSize,
                                             bool useCache = true, QObject *owner = nullptr);
    // The like call's reply; raises the call's failure.
    QCoro::Task<QJsonObject> likeVideo(VideoContent video, QObject *owner = nullptr);
    bool checkLikeStatus(qint64 contentId) const;
    // Never throws.
    QCoro::Task<> recordVideoView(qint64 contentId);
    QCoro::Task<QString> getAdaptiveVideoUrl(QString address);
    bool checkCacheStatus(const QString &address) const;
    // The video's file in the temporary directory, downloaded when missing; none when
    // it could not be had. A cut or refused download leaves no file behind.
    QCoro::Task<std::optional<QString>> downloadToTemp(QString address, QObject *owner = nullptr);

    QCoro::Task<> _checkNetworkStatus();
    void _updateVideoLikeInCache(qint64 contentId);

    static QString pageKey(std::optional<qint64> categoryId, int page, int pageSize);
    static VideoPageResult emptyPage() { return {}; }
    bool isInitialized() const { return m_initialized; }
    bool isLowBandwidth() const { return m_lowBandwidth; }
    std::optional<VideoPageResult> cachedPage(const QString &key) const;

private:
    VideoService();

    QHash<QString, QList<VideoCategory>> m_categoryCache;
    QHash<QString, VideoPageResult> m_pageCache;
    bool m_initialized = false;
    bool m_lowBandwidth = false;
    QDateTime m_lastNetworkCheck;
};
