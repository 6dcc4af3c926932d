#pragma once

#include "models/media/video_models.h"
#include "pages/video/full_screen_switch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// One video in the ordinary way: the network address is loaded first, the copy in the
// temporary directory replaces it once there, and playback starts only then. The view
// plays `source` and reports playback errors; full screen is the window's own.
class VideoPlayerPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QString title READ title NOTIFY argumentChanged)
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY sourceChanged)
    // The file (not the network) is the source: what the view plays once ready.
    Q_PROPERTY(bool fromFile READ fromFile NOTIFY sourceChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
    // Bumped by every start of preparation; the view rebuilds its controls on it.
    Q_PROPERTY(int generation READ generation NOTIFY sourceChanged)
public:
    explicit VideoPlayerPageState(QObject *parent = nullptr);

    QVariant argument() const { return m_argument; }
    void setArgument(const QVariant &argument);
    QString title() const { return m_video.title; }
    const VideoContent &video() const { return m_video; }
    QWindow *window() const { return m_fullScreen.window(); }
    void setWindow(QWindow *window);
    QUrl source() const { return m_source; }
    bool hasPlayer() const { return !m_source.isEmpty(); }
    bool fromFile() const { return m_source.isLocalFile(); }
    bool loading() const { return m_loading; }
    bool hasError() const { return m_hasError; }
    QString errorText() const { return m_errorText; }
    bool fullScreen() const { return m_isFullScreen; }
    bool liked() const { return m_liked; }
    int generation() const { return m_generation; }

    // Opening the page: the player prepared, the like mark read.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void like();
    Q_INVOKABLE void toggleFullScreen() { _toggleFullScreen(); }
    // Escape and the back button: out of full screen first, then off the page.
    Q_INVOKABLE void back();

    QCoro::Task<> _checkCacheAndInitialize();
    QCoro::Task<> _initializePlayer();
    void _checkLikeStatus();
    QCoro::Task<> _likeVideo();
    void _toggleFullScreen();

Q_SIGNALS:
    void argumentChanged();
    void windowChanged();
    void sourceChanged();
    void loadingChanged();
    void errorChanged();
    void fullScreenChanged();
    void likedChanged();

private:
    void setSource(const QUrl &source);
    void setLoading(bool on);
    void setLiked(bool on);

    QVariant m_argument;
    VideoContent m_video;
    FullScreenSwitch m_fullScreen;
    QUrl m_source;
    bool m_loading = true;
    bool m_hasError = false;
    QString m_errorText;
    bool m_isFullScreen = false;
    bool m_liked = false;
    int m_generation = 0;
};
