/*
 * Backs the video grid page. It loads categories and the first page of videos, appends later
 * pages, switches category, and opens a chosen video in the player or the vertical feed. Each
 * loading coroutine is started through spawn and holds a QPointer, returning early if the page was
 * destroyed during a wait. A video answer is applied only when the category it was requested for
 * is still the selected one. setVideos replaces m_videos and the model rows together, so the rows
 * mirror the list.
 */
#include "pages/video/video_page_state.h"

#include "main/navigator.h"
#include "pages/video/video_argument.h"
#include "services/video/video_files.h"
#include "services/video/video_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/error_formatter.h"
#include "utils/keyed_list_model.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// Builds one model row. The key is the id as text, which is what videoByKey compares against.
// Missing optionals become empty text or 0, and a relative cover path is completed to a full
// address.
QVariantMap cardRow(const VideoContent &v)
{
    return {{QStringLiteral("key"), QString::number(v.id)},
            {QStringLiteral("id"), v.id},
            {QStringLiteral("title"), v.title},
            // A relative cover is on the media host, like the video itself.
            {QStringLiteral("thumbnail"), v.thumbnail && !v.thumbnail->isEmpty()
                                              ? VideoFiles::completeAddress(*v.thumbnail) : QString()},
            {QStringLiteral("durationText"), v.duration ? VideoPageState::_formatDuration(v.duration) : QString()},
            {QStringLiteral("categoryName"), v.categoryName.value_or(QString())},
            {QStringLiteral("views"), v.views.value_or(0)},
            {QStringLiteral("likes"), v.likes.value_or(0)}};
}

// What the grid says when its videos did not come: no address, port or host in it.
QString failureText(const std::exception &e)
{
    return ErrorFormatter::formatError(e, true);
}

// Turns a QML value into a category id. Undefined and null give nullopt (all videos), as does any
// value toLongLong cannot read, such as "abc". Both 5 and "5" give 5.
std::optional<qint64> categoryFrom(const QVariant &id)
{
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// The role names match the keys cardRow writes, and rows are identified by the key role.
VideoPageState::VideoPageState(QObject *parent)
    : QObject(parent),
      m_model(new KeyedListModel({"key", "id", "title", "thumbnail", "durationText", "categoryName", "views", "likes"},
                                 QStringLiteral("key"), this))
{
}

VideoPageState::~VideoPageState() = default;

// Gives QML one id/name map per category, in the order m_categories holds them.
QVariantList VideoPageState::categories() const
{
    QVariantList out;
    for (const VideoCategory &c : m_categories)
        out << QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}};
    return out;
}

QVariant VideoPageState::selectedCategoryValue() const
{
    // No selection yields an invalid QVariant, which categoryFrom maps back to nullopt, so the
    // value survives a trip through selectCategory.
    return m_selectedCategory ? QVariant(*m_selectedCategory) : QVariant();
}

// Each public action starts its coroutine through spawn and returns at once.
void VideoPageState::start() { spawn(_initialize(), QStringLiteral("video page")); }

void VideoPageState::refresh() { spawn(_refreshData(), QStringLiteral("video page")); }

void VideoPageState::loadMore() { spawn(_loadMoreVideos(), QStringLiteral("video page")); }

void VideoPageState::selectCategory(const QVariant &id)
{
    spawn(_onCategorySelected(categoryFrom(id)), QStringLiteral("video page"));
}

// Runs service setup, then categories, then the first page, in that order, checking after every
// wait that the page still exists. _loadCategories catches its own failures, so a categories error
// does not stop the videos from loading.
QCoro::Task<> VideoPageState::_initialize()
{
    QPointer<VideoPageState> self(this);
    try {
        co_await VideoService::instance().initialize(this);
        if (!self)
            co_return;
        co_await _loadCategories();
        if (!self)
            co_return;
        co_await _loadVideos();
        if (!self)
            co_return;
        // Retry runs this sequence again; the flag and its signal change only the first time the
        // sequence reaches its end.
        if (!m_initialized) {
            m_initialized = true;
            Q_EMIT initializedChanged();
        }
    } catch (const std::exception &) {
        // Each step reports its own failure.
    }
}

QCoro::Task<> VideoPageState::_loadCategories()
{
    // A second call while categories are loading returns at once, so overlapping retries do not
    // fetch twice.
    if (m_loadingCategories)
        co_return;
    QPointer<VideoPageState> self(this);
    m_loadingCategories = true;
    Q_EMIT loadingCategoriesChanged();
    setErrorText({});
    try {
        const QList<VideoCategory> list = co_await VideoService::instance().getCategories(true, this);
        if (!self)
            co_return;
        m_categories = list;
        Q_EMIT categoriesChanged();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed reload keeps categories already shown and reports nothing; the error text is
        // set only when there are no chips at all.
        if (m_categories.isEmpty())
            setErrorText(failureText(e));
    }
    m_loadingCategories = false;
    Q_EMIT loadingCategoriesChanged();
}

QCoro::Task<> VideoPageState::_loadVideos(bool showLoading, bool useCache)
{
    // m_loading also blocks this call, so it never overlaps a category switch, which sets loading
    // but not m_loadRunning. m_loadRunning covers the silent loads that run with showLoading
    // false.
    if (m_loading || m_loadRunning)
        co_return;
    QPointer<VideoPageState> self(this);
    m_loadRunning = true;
    if (showLoading) {
        setLoading(true);
        setErrorText({});
    }
    // Captured before the wait so the answer can be compared with the selection when it arrives.
    const std::optional<qint64> category = m_selectedCategory;
    try {
        const VideoPageResult result =
            co_await VideoService::instance().fetchVideos(category, 1, pageSize, useCache, this);
        if (!self)
            co_return;
        // An answer for a category no longer selected is dropped.
        if (category == m_selectedCategory) {
            setVideos(result.list);
            setPaging(result.currentPage, result.lastPage);
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Videos already shown stay; an empty grid says why it is empty.
        if (m_videos.isEmpty() && m_errorText.isEmpty() && category == m_selectedCategory)
            setErrorText(failureText(e));
    }
    // m_loadRunning is cleared whatever the outcome. Loading is cleared only if the category is
    // unchanged, because a switch made in between set the flag and clears it itself.
    m_loadRunning = false;
    if (showLoading && category == m_selectedCategory)
        setLoading(false);
}

QCoro::Task<> VideoPageState::_loadMoreVideos()
{
    // Returns while a page is loading, or when the last page is already shown. With currentPage 2
    // and lastPage 2 nothing is requested; with 1 and 3, page 2 is asked for.
    if (m_loadingMore || m_currentPage >= m_lastPage)
        co_return;
    QPointer<VideoPageState> self(this);
    setLoadingMore(true);
    const std::optional<qint64> category = m_selectedCategory;
    try {
        const VideoPageResult result =
            co_await VideoService::instance().getVideos(category, m_currentPage + 1, pageSize, true, this);
        if (!self)
            co_return;
        // An empty page leaves both the list and the paging as they were, so the next end of the
        // grid asks for the same page again.
        if (category == m_selectedCategory && !result.list.isEmpty()) {
            // The new page is appended after the videos already shown, and the model receives the
            // whole combined list.
            setVideos(m_videos + result.list);
            setPaging(result.currentPage, result.lastPage);
        }
    } catch (const std::exception &) {
        // Silent: the next scroll to the end asks again.
    }
    // A page destroyed during the request has no flag left to reset.
    if (self)
        setLoadingMore(false);
}

QCoro::Task<> VideoPageState::_onCategorySelected(std::optional<qint64> categoryId)
{
    // Choosing the selected category again does nothing. nullopt equals nullopt, so choosing all
    // videos twice is also ignored.
    if (categoryId == m_selectedCategory)
        co_return;
    QPointer<VideoPageState> self(this);
    // The selection changes before the fetch, so any load already in flight finds a different
    // category and drops its answer.
    m_selectedCategory = categoryId;
    Q_EMIT selectedCategoryChanged();
    setLoading(true);
    try {
        const VideoPageResult result =
            co_await VideoService::instance().fetchVideos(categoryId, 1, pageSize, true, this);
        // A later switch made during the wait owns the list and the loading flag, so this answer
        // is dropped.
        if (!self || categoryId != m_selectedCategory)
            co_return;
        setVideos(result.list);
        setPaging(result.currentPage, result.lastPage);
        setErrorText({});
        setLoading(false);
    } catch (const std::exception &e) {
        if (!self || categoryId != m_selectedCategory)
            co_return;
        // The videos of the category before are not this one's.
        setVideos({});
        setPaging(1, 1);
        setErrorText(failureText(e));
        setLoading(false);
    }
}

// Only keys in the list act. The view count is spawned and not awaited, and then the view is asked
// to offer the two ways to play.
void VideoPageState::playVideo(const QString &key)
{
    const std::optional<VideoContent> video = videoByKey(key);
    if (!video)
        return;
    spawn(VideoService::instance().recordVideoView(video->id), QStringLiteral("video view"));
    Q_EMIT playChoiceRequested(key);
}

void VideoPageState::openPlayer(const QString &key)
{
    if (const std::optional<VideoContent> video = videoByKey(key))
        spawn(openAndReload(QStringLiteral("/video-player"), VideoArgument::toVariant(*video)),
              QStringLiteral("video page"));
}

void VideoPageState::openFeed(const QString &key)
{
    // The feed receives the video together with the current category (undefined for all), which
    // the feed reads as its category.
    if (const std::optional<VideoContent> video = videoByKey(key))
        spawn(openAndReload(QStringLiteral("/video-feed"),
                            QVariantMap{{QStringLiteral("video"), VideoArgument::toVariant(*video)},
                                        {QStringLiteral("categoryId"), selectedCategoryValue()}}),
              QStringLiteral("video page"));
}

// Route and argument are taken by value so the coroutine frame keeps its own copies after the
// caller returns.
QCoro::Task<> VideoPageState::openAndReload(QString route, QVariant argument)
{
    QPointer<VideoPageState> self(this);
    co_await AppContext::nav().pushNamedForResult(route, argument);
    // Back from playing: page 1 again with fresh view and like counts, no overlay.
    if (self)
        co_await _loadVideos(false, false);
}

// A linear search on the id as text. The first match wins, and nullopt is returned when the key is
// not shown.
std::optional<VideoContent> VideoPageState::videoByKey(const QString &key) const
{
    for (const VideoContent &v : m_videos)
        if (QString::number(v.id) == key)
            return v;
    return std::nullopt;
}

QString VideoPageState::_formatDuration(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("00:00");
    // Negative seconds clamp to 0, so -5 gives "00:00".
    const int s = std::max(0, *seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

// m_videos is replaced first, so videoCount and videoByKey already see the new list when the model
// and videosChanged reach QML.
void VideoPageState::setVideos(QList<VideoContent> videos)
{
    m_videos = std::move(videos);
    QList<QVariantMap> rows;
    rows.reserve(m_videos.size());
    for (const VideoContent &v : m_videos)
        rows << cardRow(v);
    m_model->setList(std::move(rows));
    Q_EMIT videosChanged();
}

void VideoPageState::setPaging(int current, int last)
{
    // Identical paging emits nothing, so a repeated page does not make QML re-read both
    // properties.
    if (current == m_currentPage && last == m_lastPage)
        return;
    m_currentPage = current;
    m_lastPage = last;
    Q_EMIT pagingChanged();
}

// Like the setters below, it emits only when the value actually changes.
void VideoPageState::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void VideoPageState::setLoadingMore(bool on)
{
    if (m_loadingMore == on)
        return;
    m_loadingMore = on;
    Q_EMIT loadingMoreChanged();
}

void VideoPageState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
