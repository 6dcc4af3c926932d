/*
 * Wraps the API calls for video content with in-memory caches and a bandwidth probe. Category
 * lists are cached under one key, and first pages under a key built from category, page and page
 * size. getVideos and getCategories fall back to those caches on failure, while fetchVideos
 * rethrows. _checkNetworkStatus pings the server at most once per probe interval and sets the
 * low-bandwidth flag that getAdaptiveVideoUrl reads to append quality=low. The single instance
 * lives in a static slot that instance fills lazily and resetForTests replaces.
 */
#include "services/video/video_service.h"

#include "config/app_settings.h"
#include "services/api/api_service.h"
#include "services/video/video_files.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/preferences_store.h"
#include "utils/timing.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <memory>

namespace {

const QString kVideo = QStringLiteral("video");

// instance fills this holder on first use, and resetForTests destroys and replaces it. Any
// reference obtained from instance before a reset refers to the destroyed object afterwards.
std::unique_ptr<VideoService> &slot()
{
    static std::unique_ptr<VideoService> service;
    return service;
}

// Only a numeric code equal to 0 counts as success. A missing code, or the string "0", does not.
bool codeIsZero(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0;
}

// A value that is not a JSON number gives the fallback, so "page": "2" yields 1.
int intOr(const QJsonObject &o, const QString &key, int fallback)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

// The words of a reply that says no, or its code when it has none.
QString serverMessage(const QJsonObject &reply)
{
    const QString message = reply.value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        return message;
    return QStringLiteral("请求失败，code: %1").arg(reply.value(QStringLiteral("code")).toVariant().toString());
}

QString likeKey(qint64 id) { return QStringLiteral("video_liked_") + QString::number(id); }

} // namespace

// The last check is set one probe interval in the past, so the first _checkNetworkStatus probes at
// once.
VideoService::VideoService()
    : m_lastNetworkCheck(AppContext::now().addMSecs(-Timing::videoProbeInterval.count()))
{
}

VideoService &VideoService::instance()
{
    if (!slot())
        slot().reset(new VideoService());
    return *slot();
}

void VideoService::resetForTests() { slot().reset(new VideoService()); }

QString VideoService::pageKey(std::optional<qint64> categoryId, int page, int pageSize)
{
    // A missing category maps to 0. Category 5, page 2 and size 20 give "5_video_2_20", and no
    // category gives "0_video_2_20", which is the same key as category id 0.
    return QStringLiteral("%1_video_%2_%3").arg(categoryId.value_or(0)).arg(page).arg(pageSize);
}

std::optional<VideoPageResult> VideoService::cachedPage(const QString &key) const
{
    const auto it = m_pageCache.constFind(key);
    if (it == m_pageCache.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> VideoService::initialize(QObject *owner)
{
    // m_initialized is set only after both awaits return without throwing, so a failed
    // initialization is attempted again on the next call.
    if (m_initialized)
        co_return;
    try {
        co_await _checkNetworkStatus();
        co_await getCategories(false, owner);
        m_initialized = true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("初始化视频服务失败"), errorText(e));
    }
}

QCoro::Task<QList<VideoCategory>> VideoService::getCategories(bool useCache, QObject *owner)
{
    // Only a successful reply whose data object holds a "list" array replaces the cache. Any other
    // reply, or a caught failure, returns the last cached list, which is empty when nothing was
    // cached.
    if (useCache && m_categoryCache.contains(kVideo))
        co_return m_categoryCache.value(kVideo);
    try {
        const QJsonObject reply = co_await ApiService::instance().getCategories(kVideo, owner);
        const QJsonValue data = reply.value(QStringLiteral("data"));
        if (codeIsZero(reply) && data.isObject() && data.toObject().value(QStringLiteral("list")).isArray()) {
            QList<VideoCategory> list;
            for (const QJsonValue &v : data.toObject().value(QStringLiteral("list")).toArray())
                list << VideoCategory::fromJson(v.toObject());
            m_categoryCache.insert(kVideo, list);
            co_return list;
        }
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取视频分类列表失败"), errorText(e));
    }
    co_return m_categoryCache.value(kVideo);
}

QCoro::Task<VideoPageResult> VideoService::getVideos(std::optional<qint64> categoryId, int page, int pageSize,
                                                     bool useCache, QObject *owner)
{
    try {
        // fetchVideos has already logged the failure, unless the server refused. Here the failure
        // becomes the cached page under the same key, which can exist only for page 1, or an empty
        // page.
        co_return co_await fetchVideos(categoryId, page, pageSize, useCache, owner);
    } catch (const std::exception &) {
        // Logged where it failed.
    }
    co_return m_pageCache.value(pageKey(categoryId, page, pageSize), emptyPage());
}

QCoro::Task<VideoPageResult> VideoService::fetchVideos(std::optional<qint64> categoryId, int page, int pageSize,
                                                       bool useCache, QObject *owner)
{
    const QString key = pageKey(categoryId, page, pageSize);
    // The cache is read and written only for page 1, so later pages always go to the server.
    if (useCache && page == 1 && m_pageCache.contains(key))
        co_return m_pageCache.value(key);
    // The server's own no is its answer, not a failure of the call: not logged.
    bool refused = false;
    try {
        const QJsonObject reply = co_await ApiService::instance().getContents(categoryId, page, pageSize, kVideo, owner);
        const QJsonValue dataValue = reply.value(QStringLiteral("data"));
        // refused is set before throwing so the catch below can tell the server's refusal apart
        // from a transport or format failure. Both kinds are rethrown.
        if (!codeIsZero(reply) || !dataValue.isObject()) {
            refused = true;
            throw ApiException(serverMessage(reply), ErrorKind::Server);
        }
        const QJsonObject data = dataValue.toObject();
        VideoPageResult result;
        // A missing or non-array "list" yields an empty page, but a single entry that is not an
        // object fails the whole page.
        for (const QJsonValue &v : data.value(QStringLiteral("list")).toArray()) {
            if (!v.isObject())
                throw FormatError(QStringLiteral("a video that is no JSON object"));
            result.list << VideoContent::fromJson(v.toObject());
        }
        result.currentPage = intOr(data, QStringLiteral("page"), 1);
        result.lastPage = intOr(data, QStringLiteral("total_pages"), 1);
        result.total = intOr(data, QStringLiteral("total"), 0);
        if (page == 1)
            m_pageCache.insert(key, result);
        co_return result;
    } catch (const std::exception &e) {
        if (!refused)
            AppLogger::error(QStringLiteral("获取视频内容列表失败"), errorText(e));
        throw;
    }
}

QCoro::Task<QJsonObject> VideoService::likeVideo(VideoContent video, QObject *owner)
{
    try {
        const QJsonObject reply = co_await ApiService::instance().likeContent(video.id, owner);
        // Runs only when the like call returned without throwing. It bumps every cached copy of
        // the video across all cached first pages.
        _updateVideoLikeInCache(video.id);
        co_return reply;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("视频点赞失败"), errorText(e));
        throw;
    }
}

void VideoService::_updateVideoLikeInCache(qint64 contentId)
{
    for (VideoPageResult &page : m_pageCache) {
        for (VideoContent &video : page.list) {
            if (video.id == contentId)
                video.likes = video.likes.value_or(0) + 1;
        }
    }
}

bool VideoService::checkLikeStatus(qint64 contentId) const
{
    try {
        // A boolean stored under "video_liked_<id>" decides. An absent key means not liked, and a
        // failing store also answers false.
        return AppContext::prefs().getBool(likeKey(contentId)).value_or(false);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("检查视频点赞状态失败"), errorText(e));
        return false;
    }
}

QCoro::Task<> VideoService::recordVideoView(qint64 contentId)
{
    try {
        co_await ApiService::instance().viewContent(contentId);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("记录视频浏览次数失败"), errorText(e));
    }
}

QCoro::Task<> VideoService::_checkNetworkStatus()
{
    const QDateTime now = AppContext::now();
    // Probes at most once per interval, and a call inside the interval keeps the previous flag.
    // The clock is moved before the request, so even a failed or slow probe waits a full interval
    // before the next one.
    if (m_lastNetworkCheck.msecsTo(now) < Timing::videoProbeInterval.count())
        co_return;
    m_lastNetworkCheck = now;
    try {
        HttpRequest request{.method = "GET",
                            .url = QUrl(VideoFiles::completeAddress(QStringLiteral("/api/ping"))),
                            .headers = {{"Cache-Control", "no-cache"}},
                            .timeout = Timing::scaled(Timing::videoProbeTimeout),
                            .maxReplyBytes = 64 * 1024};
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = co_await ApiService::instance().send(std::move(request));
        // The connection counts as low bandwidth unless the ping answered 200 within the slow
        // threshold. A stored low_bandwidth_mode preference overrides the measurement either way.
        // A thrown failure skips the preference and always sets low bandwidth.
        const bool fast = timer.elapsed() <= Timing::scaled(Timing::videoProbeSlow).count();
        m_lowBandwidth = !(fast && reply.statusCode == 200);
        if (const std::optional<bool> forced = AppContext::prefs().getBool(QStringLiteral("low_bandwidth_mode")))
            m_lowBandwidth = *forced;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("网络状况检查失败"), errorText(e));
        m_lowBandwidth = true;
    }
}

QCoro::Task<QString> VideoService::getAdaptiveVideoUrl(QString address)
{
    co_await _checkNetworkStatus();
    if (!m_lowBandwidth)
        co_return address;
    // "/v/a.mp4?x=1" becomes "/v/a.mp4?x=1&quality=low", and "/v/a.mp4" becomes
    // "/v/a.mp4?quality=low".
    co_return address + (address.contains(u'?') ? QStringLiteral("&quality=low") : QStringLiteral("?quality=low"));
}

bool VideoService::checkCacheStatus(const QString &address) const
{
    try {
        // True for any regular file at the derived path. Its size and content are not examined.
        return QFileInfo(VideoFiles::filePathFor(address)).isFile();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("检查视频缓存状态失败: ") + errorText(e));
        return false;
    }
}

QCoro::Task<std::optional<QString>> VideoService::downloadToTemp(QString address, QObject *owner)
{
    try {
        const std::optional<QString> folder = VideoFiles::ensureFolder();
        if (!folder)
            throw AppError(QStringLiteral("no private folder for videos in the temporary directory"));
        // fileNameFor drops the query, so the appended quality=low does not change the name. Both
        // qualities of one video map to the same file, and an existing file is returned without
        // any request.
        const QString adapted = co_await getAdaptiveVideoUrl(VideoFiles::completeAddress(address));
        const QString path = *folder + u'/' + VideoFiles::fileNameFor(adapted);
        if (QFileInfo(path).isFile())
            co_return path;

        HttpRequest request{.method = "GET", .url = QUrl(adapted), .maxReplyBytes = VideoFiles::maxBytes};
        const HttpReply reply = co_await ApiService::instance().send(std::move(request), owner);
        if (reply.statusCode != 200) {
            AppLogger::error(QStringLiteral("下载视频失败: HTTP ") + QString::number(reply.statusCode));
            co_return std::nullopt;
        }
        // A connection closed early can still look like a finished reply.
        bool sized = false;
        // When Content-Length is present and numeric, a body of a different size is refused before
        // anything is written. A missing or non-numeric header skips the comparison.
        const qint64 announced = reply.header("Content-Length").toLongLong(&sized);
        if (sized && announced != reply.body.size())
            throw AppError(QStringLiteral("the video arrived incomplete"));

        // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
        // leaves no partial video under the final name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("cannot write the video file: ") + file.errorString());
        if (file.write(reply.body) != reply.body.size() || !file.commit())
            throw AppError(QStringLiteral("cannot write the video file: ") + file.errorString());
        co_return path;
    } catch (const std::exception &e) {
        // Every failure ends here as none after logging: no folder, a short body, or a write
        // error.
        AppLogger::error(QStringLiteral("下载视频到临时目录失败: ") + errorText(e));
    }
    co_return std::nullopt;
}
