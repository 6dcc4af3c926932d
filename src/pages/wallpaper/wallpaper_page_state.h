#pragma once

#include "models/media/video_models.h"
#include "pages/wallpaper/wallpaper_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The wallpaper grid's logic: category chips, the first page of the chosen category,
// further pages as the grid scrolls near its end, and opening the viewer.
class WallpaperPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WallpaperList *wallpapers READ wallpapers CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    // {id, name} per category, in the server's order.
    Q_PROPERTY(QVariantList categories READ categoryChips NOTIFY categoriesChanged)
    // The chosen category's id; null for all.
    Q_PROPERTY(QVariant selectedCategory READ selectedCategoryValue NOTIFY categoriesChanged)
public:
    // How close to the end of the grid the next page is asked for, in pixels.
    static constexpr double loadMoreDistance = 200;
    static inline const QString viewerRoute = QStringLiteral("/wallpaper-viewer");

    explicit WallpaperPageState(QObject *parent = nullptr);

    WallpaperList *wallpapers() { return &m_list; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasError() const { return m_hasError; }
    QString errorText() const { return m_errorText; }
    bool hasMore() const { return m_hasMore; }
    int currentPage() const { return m_currentPage; }
    int lastPage() const { return m_lastPage; }
    const QList<Category> &categories() const { return m_categories; }
    std::optional<qint64> selectedCategory() const { return m_selected; }
    QVariantList categoryChips() const;
    QVariant selectedCategoryValue() const;

    // Categories and the first page of all wallpapers (at creation and by Retry).
    Q_INVOKABLE void initData();
    // A chip: a category id, or null for all; the chip already chosen loads again.
    Q_INVOKABLE void changeCategory(const QVariant &categoryId);
    // The grid scrolled: the next page when position is within reach of the end.
    Q_INVOKABLE void onScrolled(double position, double maxScrollExtent);
    Q_INVOKABLE void loadMore();
    // A thumbnail tapped: the view is counted and the viewer opens on the same list.
    // origin: where the cell is on the window ({x, y, width, height}), for the opening animation.
    Q_INVOKABLE void openWallpaper(qint64 id, const QVariantMap &origin = {});

    QCoro::Task<> _initData();
    QCoro::Task<> _changeCategory(std::optional<qint64> categoryId);
    QCoro::Task<> _loadMoreWallpapers();

Q_SIGNALS:
    void loadingChanged();
    void loadingMoreChanged();
    void errorChanged();
    void pagingChanged();
    void categoriesChanged();

private:
    void setLoading(bool loading);
    void setLoadingMore(bool loadingMore);
    void setError(bool hasError, const QString &text = {});
    void setPaging(int current, int last);
    void showFirstPage(const WallpaperPageResult &page);

    WallpaperList m_list;
    QList<Category> m_categories;
    std::optional<qint64> m_selected;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasError = false;
    QString m_errorText;
    int m_currentPage = 1;
    int m_lastPage = 1;
    bool m_hasMore = true;
    // Which start or category change is current: answers to an older one are dropped.
    int m_generation = 0;
};
