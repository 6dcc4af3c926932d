#pragma once

#include "models/media/video_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class KeyedListModel;

// The videos section: category chips over a grid of video cards, six a page, more
// loaded at the end of the grid; a video plays in the player or in the vertical feed,
// and coming back shows fresh counts.
class VideoPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{"id", "name"}] of the categories, in the server's order.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    // Rows: key, id, title, thumbnail, durationText (empty: no badge), categoryName,
    // views, likes.
    Q_PROPERTY(KeyedListModel *videos READ videos CONSTANT)
    Q_PROPERTY(int videoCount READ videoCount NOTIFY videosChanged)
    // The selected category's id, or undefined for all videos.
    Q_PROPERTY(QVariant selectedCategory READ selectedCategoryValue NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY loadingCategoriesChanged)
    // Why the grid is empty when its videos did not come; empty when the server said
    // there are none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY pagingChanged)
    Q_PROPERTY(int lastPage READ lastPage NOTIFY pagingChanged)
public:
    static constexpr int pageSize = 6;

    explicit VideoPageState(QObject *parent = nullptr);
    ~VideoPageState() override;

    QVariantList categories() const;
    KeyedListModel *videos() const { return m_model; }
    const QList<VideoContent> &videoList() const { return m_videos; }
    int videoCount() const { return int(m_videos.size()); }
    std::optional<qint64> selectedCategory() const { return m_selectedCategory; }
    QVariant selectedCategoryValue() const;
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool loadingCategories() const { return m_loadingCategories; }
    QString errorText() const { return m_errorText; }
    bool initialized() const { return m_initialized; }
    int currentPage() const { return m_currentPage; }
    int lastPage() const { return m_lastPage; }

    // The start sequence; also the error view's Retry.
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    // The grid reached its very end.
    Q_INVOKABLE void loadMore();
    // A category id, or undefined / null for all videos.
    Q_INVOKABLE void selectCategory(const QVariant &id);
    // A card was chosen: its view counted, the way to play it is asked.
    Q_INVOKABLE void playVideo(const QString &key);
    // The choice of the sheet.
    Q_INVOKABLE void openPlayer(const QString &key);
    Q_INVOKABLE void openFeed(const QString &key);

    QCoro::Task<> _initialize();
    QCoro::Task<> _loadCategories();
    QCoro::Task<> _loadVideos(bool showLoading = true, bool useCache = true);
    QCoro::Task<> _loadMoreVideos();
    QCoro::Task<> _refreshData() { return _loadVideos(true, false); }
    QCoro::Task<> _onCategorySelected(std::optional<qint64> categoryId);
    // "00:00" when absent; at least two digits of minutes: 65 → "01:05", 6000 → "100:00".
    static QString _formatDuration(std::optional<int> seconds);

Q_SIGNALS:
    void categoriesChanged();
    void videosChanged();
    void selectedCategoryChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void loadingCategoriesChanged();
    void errorTextChanged();
    void initializedChanged();
    void pagingChanged();
    // The view opens its sheet of the two ways to play.
    void playChoiceRequested(const QString &key);

private:
    QCoro::Task<> openAndReload(QString route, QVariant argument);
    std::optional<VideoContent> videoByKey(const QString &key) const;
    void setVideos(QList<VideoContent> videos);
    void setPaging(int current, int last);
    void setLoading(bool on);
    void setLoadingMore(bool on);
    void setErrorText(const QString &text);

    KeyedListModel *m_model;
    QList<VideoCategory> m_categories;
    QList<VideoContent> m_videos;
    bool m_loading = false;
    bool m_loadRunning = false;
    bool m_loadingMore = false;
    bool m_loadingCategories = false;
    QString m_errorText;
    int m_currentPage = 1;
    int m_lastPage = 1;
    std::optional<qint64> m_selectedCategory;
    bool m_initialized = false;
};
