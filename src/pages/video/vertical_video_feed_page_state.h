#pragma once

#include "models/media/video_models.h"
#include "pages/video/full_screen_switch.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <optional>

class KeyedListModel;

// The full-screen feed: the chosen video, then its category's others, one a screen.
// Players live only around the current video (three each side); the next one is
// prepared before it is reached and the one after is downloaded ahead.
class VerticalVideoFeedPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {"video": the starting video, "categoryId": id or null}.
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // Rows: key, id, title, description, likes, views, liked, source (empty: no player).
    Q_PROPERTY(KeyedListModel *videos READ videos CONSTANT)
    Q_PROPERTY(int videoCount READ videoCount NOTIFY videosChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(bool heartShown READ heartShown NOTIFY heartChanged)
    Q_PROPERTY(QPointF heartPosition READ heartPosition NOTIFY heartChanged)
    Q_PROPERTY(int playerCount READ playerCount NOTIFY videosChanged)
public:
    static constexpr int pageSize = 10;
    static constexpr int keptAround = 3;

    explicit VerticalVideoFeedPageState(QObject *parent = nullptr);
    ~VerticalVideoFeedPageState() override;

    QVariant argument() const { return m_argument; }
    void setArgument(const QVariant &argument);
    QWindow *window() const { return m_fullScreen.window(); }
    void setWindow(QWindow *window);
    KeyedListModel *videos() const { return m_model; }
    const QList<VideoContent> &videoList() const { return m_videos; }
    int videoCount() const { return int(m_videos.size()); }
    int currentIndex() const { return m_currentIndex; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool heartShown() const { return m_heartShown; }
    QPointF heartPosition() const { return m_heartPosition; }
    int playerCount() const { return int(m_players.size()); }
    // The feed indexes that have a player, and what each plays.
    QList<int> playerIndexes() const;
    QUrl playerSource(int index) const { return m_players.value(index); }
    bool isLiked(qint64 id) const { return m_liked.value(id, false); }
    int currentPage() const { return m_currentPage; }
    int lastPage() const { return m_lastPage; }

    // Opening the page: the window to full screen, the feed loaded.
    Q_INVOKABLE void start();
    Q_INVOKABLE void pageChanged(int index);
    Q_INVOKABLE void like(int index);
    // A double click at a point of the page (none: its centre).
    Q_INVOKABLE void doubleTap(int index, const QVariant &position);
    // The view could not play what it was given.
    Q_INVOKABLE void playerFailed(int index, const QString &error);
    // The controls' own full-screen button.
    Q_INVOKABLE void toggleFullScreen();
    // The back button and Escape: out of full screen and off the page.
    Q_INVOKABLE void back();

    QCoro::Task<> _initializeVideoList();
    QCoro::Task<> _initVideoController(int index);
    void _preloadVideoResource(int index);
    void _onPageChanged(int index);
    void _releaseDistantControllers(int index);
    QCoro::Task<> _loadMoreVideos();
    void _checkLikeStatus(const VideoContent &video);
    QCoro::Task<> _likeVideo(VideoContent video, bool isDoubleTap = false, std::optional<QPointF> position = {});

Q_SIGNALS:
    void argumentChanged();
    void windowChanged();
    void videosChanged();
    void currentIndexChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void heartChanged();

private:
    QCoro::Task<> hideHeartLater(quint64 generation);
    void setVideos(QList<VideoContent> videos);
    void updateRow(int index);
    void setLiked(qint64 id, bool on);
    void setLoading(bool on);

    QVariant m_argument;
    std::optional<VideoContent> m_start;
    std::optional<qint64> m_categoryId;
    FullScreenSwitch m_fullScreen;
    KeyedListModel *m_model;
    QList<VideoContent> m_videos;
    int m_currentIndex = 0;
    bool m_loading = false;
    int m_currentPage = 1;
    int m_lastPage = 1;
    bool m_loadingMore = false;
    bool m_heartShown = false;
    QPointF m_heartPosition;
    quint64 m_heartGeneration = 0;
    QHash<int, QUrl> m_players;
    QSet<int> m_preparing;
    QHash<qint64, bool> m_liked;
};
