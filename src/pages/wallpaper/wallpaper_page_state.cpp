/*
 * Drives the wallpaper grid. Each start or category change bumps m_generation and checks it after
 * every await, so only the newest request writes the categories, the list or the flags. Load-more
 * requests keep the generation they started with and are dropped if it has moved on. The owned
 * WallpaperList is handed by pointer to the viewer route, and likes made there land back in this
 * grid's list.
 */
#include "pages/wallpaper/wallpaper_page_state.h"

#include "main/navigator.h"
#include "services/wallpaper/wallpaper_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_formatter.h"
#include "utils/spawn.h"

#include <QPointer>
#include <QQmlEngine>

WallpaperPageState::WallpaperPageState(QObject *parent) : QObject(parent), m_list(this)
{
    // The viewer holds the list too; it stays this page's.
    QQmlEngine::setObjectOwnership(&m_list, QQmlEngine::CppOwnership);
}

QVariantList WallpaperPageState::categoryChips() const
{
    QVariantList out;
    // Ids go out as double so QML compares them with the numbers it sends back to changeCategory.
    for (const Category &c : m_categories)
        out << QVariantMap{{QStringLiteral("id"), double(c.id)}, {QStringLiteral("name"), c.name}};
    return out;
}

QVariant WallpaperPageState::selectedCategoryValue() const
{
    // A null QVariant rather than an invalid one, so QML sees null for the all chip.
    return m_selected ? QVariant(double(*m_selected)) : QVariant::fromValue(nullptr);
}

void WallpaperPageState::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
}

void WallpaperPageState::setLoadingMore(bool loadingMore)
{
    if (m_loadingMore != loadingMore) {
        m_loadingMore = loadingMore;
        Q_EMIT loadingMoreChanged();
    }
}

void WallpaperPageState::setError(bool hasError, const QString &text)
{
    if (m_hasError != hasError || m_errorText != text) {
        m_hasError = hasError;
        m_errorText = text;
        Q_EMIT errorChanged();
    }
}

void WallpaperPageState::setPaging(int current, int last)
{
    // Page numbers are always stored, but pagingChanged fires only when hasMore flips; for example
    // current 3 and last 3 turn hasMore off.
    m_currentPage = current;
    m_lastPage = last;
    if (m_hasMore != (current < last)) {
        m_hasMore = current < last;
        Q_EMIT pagingChanged();
    }
}

void WallpaperPageState::showFirstPage(const WallpaperPageResult &page)
{
    m_list.setItems(page.list);
    // The grid's first frame after loading shows the wallpapers, not an empty model.
    m_list.model()->flush();
    setPaging(page.currentPage, page.lastPage);
}

void WallpaperPageState::initData() { spawn(_initData(), QStringLiteral("wallpaper page start")); }

QCoro::Task<> WallpaperPageState::_initData()
{
    const QPointer<WallpaperPageState> self(this);
    // A stale load-more returns without clearing loadingMore, so every new start resets it here.
    const int generation = ++m_generation;
    setLoadingMore(false);
    setLoading(true);
    setError(false);
    try {
        QList<Category> categories = co_await WallpaperService::instance().getCategories(this);
        if (!self || generation != m_generation)
            co_return;
        m_categories = std::move(categories);
        // Fresh categories always begin with the all chip, matching the unfiltered first page
        // fetched next.
        m_selected.reset();
        Q_EMIT categoriesChanged();

        const WallpaperPageResult page = co_await WallpaperService::instance().fetchWallpapers(std::nullopt, 1, this);
        if (!self || generation != m_generation)
            co_return;
        showFirstPage(page);
        setLoading(false);
    } catch (const std::exception &e) {
        // A failure from a superseded request is ignored, so it cannot put an error over a newer
        // grid.
        if (!self || generation != m_generation)
            co_return;
        AppLogger::error(QStringLiteral("初始化壁纸页面失败: ") + ::errorText(e));
        setError(true, ErrorFormatter::formatError(e, true));
        setLoading(false);
    }
}

void WallpaperPageState::changeCategory(const QVariant &categoryId)
{
    std::optional<qint64> id;
    // An invalid or null value from a chip means all categories; a QML number converts through
    // toLongLong.
    if (categoryId.isValid() && !categoryId.isNull())
        id = categoryId.toLongLong();
    spawn(_changeCategory(id), QStringLiteral("wallpaper category"));
}

QCoro::Task<> WallpaperPageState::_changeCategory(std::optional<qint64> categoryId)
{
    const QPointer<WallpaperPageState> self(this);
    const int generation = ++m_generation;
    setLoadingMore(false);
    setLoading(true);
    setError(false);
    // The selection changes before the fetch, so the chip is highlighted while its page loads.
    if (m_selected != categoryId) {
        m_selected = categoryId;
        Q_EMIT categoriesChanged();
    }
    try {
        const WallpaperPageResult page = co_await WallpaperService::instance().fetchWallpapers(categoryId, 1, this);
        if (!self || generation != m_generation)
            co_return;
        showFirstPage(page);
        setLoading(false);
    } catch (const std::exception &e) {
        if (!self || generation != m_generation)
            co_return;
        AppLogger::error(QStringLiteral("切换壁纸分类失败: ") + ::errorText(e));
        setError(true, ErrorFormatter::formatError(e, true));
        setLoading(false);
    }
}

void WallpaperPageState::onScrolled(double position, double maxScrollExtent)
{
    // Example: position 1850 with maxScrollExtent 2000 reaches 1800, the threshold, and asks for
    // more.
    if (position >= maxScrollExtent - loadMoreDistance)
        loadMore();
}

void WallpaperPageState::loadMore()
{
    // Blocked during a first-page load, an ongoing load-more, after the last page, and while the
    // error view is shown.
    if (m_loading || m_loadingMore || !m_hasMore || m_hasError)
        return;
    spawn(_loadMoreWallpapers(), QStringLiteral("more wallpapers"));
}

QCoro::Task<> WallpaperPageState::_loadMoreWallpapers()
{
    // Checked again here because the coroutine can be started without going through loadMore.
    if (m_loading || m_loadingMore || !m_hasMore)
        co_return;
    const QPointer<WallpaperPageState> self(this);
    // Read but not bumped: a later start or chip change makes this answer stale without cancelling
    // it.
    const int generation = m_generation;
    setLoadingMore(true);
    try {
        const WallpaperPageResult page =
            co_await WallpaperService::instance().getWallpapers(m_selected, m_currentPage + 1, this);
        // A page of the category shown before a chip was tapped belongs to no grid.
        if (!self || generation != m_generation)
            co_return;
        m_list.append(page.list);
        setPaging(page.currentPage, page.lastPage);
        setLoadingMore(false);
    } catch (const std::exception &e) {
        if (!self || generation != m_generation)
            co_return;
        AppLogger::error(QStringLiteral("加载更多壁纸失败: ") + ::errorText(e));
        // Only logged, and no error state is set, so the next scroll near the end tries the same
        // page again.
        setLoadingMore(false);
    }
}

void WallpaperPageState::openWallpaper(qint64 id, const QVariantMap &origin)
{
    // The view count is sent in the background and the viewer opens without waiting for it.
    spawn(WallpaperService::instance().recordWallpaperView(id), QStringLiteral("wallpaper view"));
    // An id not found gives -1, which opens the viewer on the first wallpaper.
    const int index = std::max(0, m_list.indexOfId(id));
    QVariantMap argument{{QStringLiteral("list"), QVariant::fromValue<QObject *>(&m_list)},
                         {QStringLiteral("index"), index}};
    if (!origin.isEmpty())
        argument.insert(QStringLiteral("origin"), origin);
    AppContext::nav().pushNamed(viewerRoute, argument);
}
