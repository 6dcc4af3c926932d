/*
 * Drives a vertical, paged video feed. start() goes full screen and loads the first page with the
 * argument's video at row 0; each page change prepares a playable source for that row and the
 * next, downloads the one after ahead, fetches another page near the end and drops sources further
 * than keptAround rows away. m_players holds each row's source and updateRow copies it into the
 * model's "source" role, while m_preparing keeps a row from being prepared twice at once. A like
 * changes the model at once and is rolled back on failure; a double tap also shows a heart that is
 * hidden after a delay unless a newer tap came.
 */
#include "pages/video/vertical_video_feed_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "pages/video/video_argument.h"
#include "services/video/video_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/keyed_list_model.h"
#include "utils/owned_call.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>
#include <algorithm>

// The model's key is the video id as text, so rows are updated by id rather than by position.
VerticalVideoFeedPageState::VerticalVideoFeedPageState(QObject *parent)
    : QObject(parent),
      m_model(new KeyedListModel({"key", "id", "title", "description", "likes", "views", "liked", "source"},
                                 QStringLiteral("key"), this))
{
}

// The switch, a member, leaves full screen as the page goes.
VerticalVideoFeedPageState::~VerticalVideoFeedPageState() = default;

void VerticalVideoFeedPageState::setArgument(const QVariant &argument)
{
    m_argument = argument;
    const QVariantMap map = argument.toMap();
    m_start = VideoArgument::fromVariant(map.value(QStringLiteral("video")));
    const QVariant category = map.value(QStringLiteral("categoryId"));
    bool ok = false;
    const qint64 id = category.toLongLong(&ok);
    // The category is kept only when present, not null and convertible to an integer; otherwise
    // std::nullopt goes to getVideos.
    m_categoryId = category.isValid() && !category.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
    Q_EMIT argumentChanged();
}

void VerticalVideoFeedPageState::setWindow(QWindow *window)
{
    if (window == m_fullScreen.window())
        return;
    m_fullScreen.setWindow(window);
    Q_EMIT windowChanged();
}

QList<int> VerticalVideoFeedPageState::playerIndexes() const
{
    // Sorted so callers get ascending rows whatever order the keys come in.
    QList<int> out = m_players.keys();
    std::sort(out.begin(), out.end());
    return out;
}

void VerticalVideoFeedPageState::start()
{
    m_fullScreen.setFullScreen(true);
    spawn(_initializeVideoList(), QStringLiteral("video feed"));
}

void VerticalVideoFeedPageState::back()
{
    // Full screen is left before the pop; the destructor would also leave it.
    m_fullScreen.setFullScreen(false);
    AppContext::nav().pop();
}

void VerticalVideoFeedPageState::toggleFullScreen() { m_fullScreen.setFullScreen(!m_fullScreen.isFullScreen()); }

void VerticalVideoFeedPageState::pageChanged(int index) { _onPageChanged(index); }

void VerticalVideoFeedPageState::like(int index)
{
    // Out-of-range rows are ignored.
    if (index >= 0 && index < m_videos.size())
        spawn(_likeVideo(m_videos.at(index)), QStringLiteral("video like"));
}

void VerticalVideoFeedPageState::doubleTap(int index, const QVariant &position)
{
    if (index < 0 || index >= m_videos.size())
        return;
    std::optional<QPointF> at;
    // The heart goes where the tap was only when a point can be read from the position; otherwise
    // it goes to (0,0).
    if (position.canConvert<QPointF>() && position.isValid())
        at = position.toPointF();
    spawn(_likeVideo(m_videos.at(index), true, at), QStringLiteral("video like"));
}

void VerticalVideoFeedPageState::playerFailed(int index, const QString &error)
{
    AppLogger::error(QStringLiteral("初始化视频控制器失败: ") + error);
    // Dropping the source empties the row in the view, and a later page change to that row
    // prepares it again.
    if (m_players.remove(index))
        updateRow(index);
}

QCoro::Task<> VerticalVideoFeedPageState::_initializeVideoList()
{
    // Without a start video nothing loads and the loading flag is never set.
    if (!m_start)
        co_return;
    QPointer<VerticalVideoFeedPageState> self(this);
    setLoading(true);
    // The start video shows at once, before the server answers.
    setVideos({*m_start});
    m_currentIndex = 0;
    try {
        const VideoPageResult result =
            co_await VideoService::instance().getVideos(m_categoryId, 1, pageSize, true, this);
        if (!self)
            co_return;
        // The start video stays at row 0 and is not repeated when the server's page also holds it.
        QList<VideoContent> feed{*m_start};
        for (const VideoContent &v : result.list)
            if (v.id != m_start->id)
                feed << v;
        setVideos(feed);
        m_currentPage = result.currentPage;
        m_lastPage = result.lastPage;
        // Loading ends before the first player is ready, so the list shows while row 0 is still
        // being prepared.
        setLoading(false);
        // Row 0 is prepared here without waiting for a page change.
        co_await _initVideoController(0);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载视频列表失败: ") + errorText(e));
        if (self)
            setLoading(false);
    }
}

QCoro::Task<> VerticalVideoFeedPageState::_initVideoController(int index)
{
    // A row already playable or still being prepared is left alone.
    if (m_players.contains(index) || m_preparing.contains(index))
        co_return;
    if (index < 0 || index >= m_videos.size()) {
        AppLogger::error(QStringLiteral("初始化视频控制器失败: ") + QStringLiteral("index %1 out of range").arg(index));
        co_return;
    }
    QPointer<VerticalVideoFeedPageState> self(this);
    const VideoContent video = m_videos.at(index);
    m_preparing.insert(index);
    // The view is recorded and the like status read when preparation starts, before the download.
    spawn(VideoService::instance().recordVideoView(video.id), QStringLiteral("video view"));
    _checkLikeStatus(video);
    const QString address = VideoArgument::playbackAddress(video);
    const std::optional<QString> file = co_await VideoService::instance().downloadToTemp(address, this);
    if (!self)
        co_return;
    // Removed before the distance check, so a row skipped here can be prepared again when the user
    // comes back.
    m_preparing.remove(index);
    // Meanwhile the user may have moved on too far for this one to be kept.
    if (std::abs(index - m_currentIndex) > keptAround)
        co_return;
    // Without a temporary file the network source is tried; if that too gives nothing, the row
    // gets no source.
    const std::optional<QUrl> source = file ? QUrl::fromLocalFile(*file) : VideoArgument::networkSource(address);
    if (!source) {
        AppLogger::error(QStringLiteral("初始化视频控制器失败: ") + QStringLiteral("the video's address cannot be played"));
        co_return;
    }
    m_players.insert(index, *source);
    updateRow(index);
    Q_EMIT videosChanged();
}

void VerticalVideoFeedPageState::_preloadVideoResource(int index)
{
    // Only downloads the file ahead; no source is set, so the later preparation finds the file
    // through downloadToTemp.
    if (m_players.contains(index) || index < 0 || index >= m_videos.size())
        return;
    const QString address = VideoArgument::playbackAddress(m_videos.at(index));
    // The address and guard are lambda parameters, so the coroutine frame holds its own copies
    // once this call returns.
    spawn([](QString address, QPointer<VerticalVideoFeedPageState> self) -> QCoro::Task<> {
        try {
            co_await VideoService::instance().downloadToTemp(address, self.data());
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("预加载视频资源失败: ") + errorText(e));
        }
    }(address, this), QStringLiteral("video preload"));
}

void VerticalVideoFeedPageState::_onPageChanged(int index)
{
    if (index < 0 || index >= m_videos.size())
        return;
    // First: preparations that finish at once must see where the user is now. Which
    // player plays follows the current index in the view.
    if (m_currentIndex != index) {
        m_currentIndex = index;
        Q_EMIT currentIndexChanged();
    }
    if (!m_players.contains(index))
        spawn(_initVideoController(index), QStringLiteral("video player"));
    if (index + 1 < m_videos.size())
        spawn(_initVideoController(index + 1), QStringLiteral("video player"));
    if (index + 2 < m_videos.size())
        _preloadVideoResource(index + 2);
    // More is asked for once the user is within the last three rows: with 20 videos, reaching row
    // 17 loads the next page.
    if (index >= m_videos.size() - 3)
        spawn(_loadMoreVideos(), QStringLiteral("video feed"));
    _releaseDistantControllers(index);
}

void VerticalVideoFeedPageState::_releaseDistantControllers(int index)
{
    bool released = false;
    // The keys are copied before the loop, so removing entries inside it is allowed; rows from
    // index-keptAround to index+keptAround are kept.
    for (const int k : m_players.keys()) {
        if (k < index - keptAround || k > index + keptAround) {
            m_players.remove(k);
            updateRow(k);
            released = true;
        }
    }
    if (released)
        Q_EMIT videosChanged();
}

QCoro::Task<> VerticalVideoFeedPageState::_loadMoreVideos()
{
    // Only one page request at a time, and none after the last page.
    if (m_loadingMore || m_currentPage >= m_lastPage)
        co_return;
    QPointer<VerticalVideoFeedPageState> self(this);
    m_loadingMore = true;
    Q_EMIT loadingMoreChanged();
    try {
        const VideoPageResult result =
            co_await VideoService::instance().getVideos(m_categoryId, m_currentPage + 1, pageSize, true, this);
        if (!self)
            co_return;
        // Videos already in the feed are dropped by id, so the start video and overlapping pages
        // appear once.
        QSet<qint64> known;
        for (const VideoContent &v : m_videos)
            known.insert(v.id);
        QList<VideoContent> fresh;
        for (const VideoContent &v : result.list)
            if (!known.contains(v.id))
                fresh << v;
        // The page counters move only when the page brought videos not already shown.
        if (!fresh.isEmpty()) {
            setVideos(m_videos + fresh);
            m_currentPage = result.currentPage;
            m_lastPage = result.lastPage;
        }
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载更多视频失败: ") + errorText(e));
    }
    // The flag is cleared after a failure as well, as long as the page still exists.
    if (self) {
        m_loadingMore = false;
        Q_EMIT loadingMoreChanged();
    }
}

void VerticalVideoFeedPageState::_checkLikeStatus(const VideoContent &video)
{
    // On failure the locally stored flag is used, and false when none is stored.
    try {
        setLiked(video.id, VideoService::instance().checkLikeStatus(video.id));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("检查视频点赞状态失败: ") + errorText(e));
        try {
            setLiked(video.id, AppContext::prefs().getBool(VideoArgument::likeKey(video.id)).value_or(false));
        } catch (const std::exception &e2) {
            AppLogger::error(QStringLiteral("从本地获取视频点赞状态失败: ") + errorText(e2));
        }
    }
}

QCoro::Task<> VerticalVideoFeedPageState::_likeVideo(VideoContent video, bool isDoubleTap,
                                                     std::optional<QPointF> position)
{
    QPointer<VerticalVideoFeedPageState> self(this);
    // The heart shows even for a video already liked; each tap raises the generation so only the
    // newest hide task clears it.
    if (isDoubleTap) {
        m_heartShown = true;
        m_heartPosition = position.value_or(QPointF());
        Q_EMIT heartChanged();
        spawn(hideHeartLater(++m_heartGeneration), QStringLiteral("video heart"));
    }
    // An already liked video sends no request.
    if (isLiked(video.id))
        co_return; // there is no unlike
    const QString key = VideoArgument::likeKey(video.id);
    // The count on screen moves with the heart, and back with it on a failure.
    const qint64 likes = video.likes.value_or(0);
    setLiked(video.id, true);
    m_model->updateRow(QString::number(video.id), {{QStringLiteral("likes"), likes + 1}});
    // The stored flag is set before the request and reset on failure even when the page has
    // closed.
    AppContext::prefs().setBool(key, true);
    try {
        // Not tied to the page: a like sent is seen through even if the page closes.
        co_await VideoService::instance().likeVideo(video);
        if (self)
            AppContext::nav().showMessageBar(QStringLiteral("♥ ") + tr3(u"点赞成功", u"點讚成功", u"Liked successfully"),
                                             MessageKind::Info, int(Timing::videoLikedMessage.count()));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("视频点赞失败: ") + errorText(e));
        AppContext::prefs().setBool(key, false);
        if (self) {
            setLiked(video.id, false);
            m_model->updateRow(QString::number(video.id), {{QStringLiteral("likes"), likes}});
            AppContext::nav().showMessageBar(tr3(u"点赞失败", u"點讚失敗", u"Like failed"), MessageKind::Error);
        }
    }
}

QCoro::Task<> VerticalVideoFeedPageState::hideHeartLater(quint64 generation)
{
    co_await Timing::delay(Timing::videoHeartShown, this);
    // A newer double tap has taken over the heart, so this task leaves it shown.
    if (generation != m_heartGeneration)
        co_return;
    m_heartShown = false;
    Q_EMIT heartChanged();
}

void VerticalVideoFeedPageState::setVideos(QList<VideoContent> videos)
{
    // Every row is rebuilt; sources come from m_players by row position and the liked flag from
    // isLiked.
    m_videos = std::move(videos);
    QList<QVariantMap> rows;
    rows.reserve(m_videos.size());
    for (int i = 0; i < m_videos.size(); ++i) {
        const VideoContent &v = m_videos.at(i);
        rows << QVariantMap{{QStringLiteral("key"), QString::number(v.id)},
                            {QStringLiteral("id"), v.id},
                            {QStringLiteral("title"), v.title},
                            {QStringLiteral("description"), v.description.value_or(QString())},
                            {QStringLiteral("likes"), v.likes.value_or(0)},
                            {QStringLiteral("views"), v.views.value_or(0)},
                            {QStringLiteral("liked"), isLiked(v.id)},
                            {QStringLiteral("source"), m_players.value(i)}};
    }
    m_model->setList(std::move(rows));
    Q_EMIT videosChanged();
}

void VerticalVideoFeedPageState::updateRow(int index)
{
    if (index < 0 || index >= m_videos.size())
        return;
    // Only the row's source changes; the row is found by its video id.
    m_model->updateRow(QString::number(m_videos.at(index).id),
                       {{QStringLiteral("source"), m_players.value(index)}});
}

void VerticalVideoFeedPageState::setLiked(qint64 id, bool on)
{
    // The map and the model's "liked" role are changed together so both always agree.
    m_liked.insert(id, on);
    m_model->updateRow(QString::number(id), {{QStringLiteral("liked"), on}});
}

void VerticalVideoFeedPageState::setLoading(bool on)
{
    // Equal values return early so loadingChanged fires only on a change.
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}
