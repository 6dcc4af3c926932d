/*
 * Backs the single-video page. It reads the video from the route argument and starts downloading a
 * temporary local copy. Meanwhile it plays from the network through the media relay, then switches
 * to the file once it arrives. A generation counter lets only the newest initialization change
 * loading, source and error. Likes are optimistic: the flag and stored preference are set first
 * and undone if the request fails. Back leaves full screen before it leaves the page.
 */
#include "pages/video/video_player_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "pages/video/video_argument.h"
#include "services/video/video_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>

VideoPlayerPageState::VideoPlayerPageState(QObject *parent) : QObject(parent)
{
    // Mirrors every change the switch reports, whatever caused it, and emits only on a real
    // change.
    connect(&m_fullScreen, &FullScreenSwitch::fullScreenChanged, this, [this](bool on) {
        if (m_isFullScreen != on) {
            m_isFullScreen = on;
            Q_EMIT fullScreenChanged();
        }
    });
}

void VideoPlayerPageState::setArgument(const QVariant &argument)
{
    m_argument = argument;
    // An argument that is not a video record leaves m_video as it was, although the argument is
    // still stored and signalled.
    if (const auto video = VideoArgument::fromVariant(argument))
        m_video = *video;
    Q_EMIT argumentChanged();
}

void VideoPlayerPageState::setWindow(QWindow *window)
{
    if (window == m_fullScreen.window())
        return;
    m_fullScreen.setWindow(window);
    // The new window may already be full screen, so the flag is read from it right after
    // attaching.
    const bool on = m_fullScreen.isFullScreen();
    if (on != m_isFullScreen) {
        m_isFullScreen = on;
        Q_EMIT fullScreenChanged();
    }
    Q_EMIT windowChanged();
}

void VideoPlayerPageState::start()
{
    spawn(_checkCacheAndInitialize(), QStringLiteral("video player"));
    // Like status is read synchronously from the service, while player setup runs on.
    _checkLikeStatus();
}

void VideoPlayerPageState::retry() { spawn(_initializePlayer(), QStringLiteral("video player")); }

void VideoPlayerPageState::like() { spawn(_likeVideo(), QStringLiteral("video like")); }

QCoro::Task<> VideoPlayerPageState::_checkCacheAndInitialize() { co_await _initializePlayer(); }

QCoro::Task<> VideoPlayerPageState::_initializePlayer()
{
    QPointer<VideoPlayerPageState> self(this);
    // Each call, retry included, takes a new generation. An older run that finishes later sees the
    // mismatch and leaves the page's state alone.
    const int generation = ++m_generation;
    try {
        const QString address = VideoArgument::playbackAddress(m_video);
        setLoading(true);
        // A previous error is cleared so a retry shows loading rather than the old message.
        if (m_hasError || !m_errorText.isEmpty()) {
            m_hasError = false;
            m_errorText.clear();
            Q_EMIT errorChanged();
        }
        // Started now (a task runs until its first wait), awaited below.
        QCoro::Task<std::optional<QString>> download = VideoService::instance().downloadToTemp(address, this);
        // The network player loads meanwhile; a failure of it only shows if the file
        // does not come.
        const std::optional<QUrl> network = VideoArgument::networkSource(address);
        // Without a network source the URL is empty, so nothing plays until the file arrives.
        setSource(network.value_or(QUrl()));
        const std::optional<QString> file = co_await std::move(download);
        if (!self || generation != m_generation)
            co_return;
        // A downloaded file replaces the network source. With a network source but no file,
        // playback stays on the network. With neither, the throw turns into the error view.
        if (file)
            setSource(QUrl::fromLocalFile(*file));
        else if (!network)
            throw AppError(QStringLiteral("the video's address cannot be played"));
        setLoading(false);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("初始化视频播放器失败: ") + ::errorText(e));
        // Every failure is logged, but only the current run may show it on the page.
        if (self && generation == m_generation) {
            setLoading(false);
            m_hasError = true;
            m_errorText = ::errorText(e);
            Q_EMIT errorChanged();
        }
    }
}

void VideoPlayerPageState::_checkLikeStatus() { setLiked(VideoService::instance().checkLikeStatus(m_video.id)); }

QCoro::Task<> VideoPlayerPageState::_likeVideo()
{
    QPointer<VideoPlayerPageState> self(this);
    // A copy, so the request keeps its video even if m_video changes or the page closes.
    const VideoContent video = m_video;
    const QString key = VideoArgument::likeKey(video.id);
    setLiked(true);
    AppContext::prefs().setBool(key, true);
    try {
        // Not tied to the page: a like sent is seen through even if the page closes.
        co_await VideoService::instance().likeVideo(video);
        if (self)
            AppContext::nav().showMessageBar(QStringLiteral("♥ ") + tr3(u"点赞成功", u"點讚成功", u"Liked successfully"),
                                             MessageKind::Info, int(Timing::videoLikedMessage.count()));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("视频点赞失败: ") + ::errorText(e));
        // The stored flag is reverted even if the page is gone; the on-screen flag and the message
        // need the page.
        AppContext::prefs().setBool(key, false);
        if (self) {
            setLiked(false);
            AppContext::nav().showMessageBar(tr3(u"点赞失败", u"點讚失敗", u"Like failed"), MessageKind::Error);
        }
    }
}

void VideoPlayerPageState::_toggleFullScreen() { m_fullScreen.setFullScreen(!m_fullScreen.isFullScreen()); }

void VideoPlayerPageState::back()
{
    // The first press leaves full screen, and only a second press pops the page.
    if (m_fullScreen.isFullScreen()) {
        m_fullScreen.setFullScreen(false);
        return;
    }
    AppContext::nav().pop();
}

void VideoPlayerPageState::setSource(const QUrl &source)
{
    m_source = source;
    Q_EMIT sourceChanged();
}

void VideoPlayerPageState::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void VideoPlayerPageState::setLiked(bool on)
{
    if (m_liked == on)
        return;
    m_liked = on;
    Q_EMIT likedChanged();
}
