#pragma once

#include "pages/wallpaper/wallpaper_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The wallpaper viewer's logic over the grid's own list: the page shown, the info
// bars, likes (once per wallpaper while the viewer is open), and saving the picture
// into the Wallpapers folder. Messages are kept as what happened and read out in the
// UI language.
class WallpaperViewerPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {"list": the grid's WallpaperList, "index": the page to start on}.
    Q_PROPERTY(QVariantMap argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(WallpaperList *wallpapers READ wallpapers NOTIFY argumentChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentChanged)
    Q_PROPERTY(bool currentLiked READ currentLiked NOTIFY currentChanged)
    Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY infoVisibleChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    // The last message; messageSerial grows with each one, so the same message shows again.
    Q_PROPERTY(Message messageKind READ messageKind NOTIFY messageChanged)
    Q_PROPERTY(int messageSerial READ messageSerial NOTIFY messageChanged)
    Q_PROPERTY(int messageDurationMs READ messageDurationMs NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    // The saved file's path and folder, for the saved message.
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY messageChanged)
    Q_PROPERTY(QString savedFolder READ savedFolder NOTIFY messageChanged)
    Q_PROPERTY(double minZoom READ minZoomValue CONSTANT)
public:
    enum class Message {
        None,
        AlreadyLiked,
        Liked,
        LikeFailed,
        DownloadFailed,
        Saved,
        SaveFailed,
        DownloadError,
        OpenFolderFailed,
    };
    Q_ENUM(Message)

    // Zoom, in units of the picture fitted into the page.
    static constexpr double minZoom = 0.8;
    double minZoomValue() const { return minZoom; }

    explicit WallpaperViewerPageState(QObject *parent = nullptr);

    QVariantMap argument() const { return m_argument; }
    void setArgument(const QVariantMap &argument);
    WallpaperList *wallpapers() const { return m_list.data(); }
    int currentIndex() const { return m_currentIndex; }
    QString currentTitle() const;
    bool currentLiked() const;
    bool infoVisible() const { return m_infoVisible; }
    bool downloading() const { return m_downloading; }
    Message messageKind() const { return m_message; }
    int messageSerial() const { return m_messageSerial; }
    int messageDurationMs() const;
    QString messageText() const;
    QString savedPath() const { return m_savedPath; }
    QString savedFolder() const { return m_savedFolder; }
    const QSet<qint64> &likedIds() const { return m_liked; }

    // 2.5 times the zoom at which the picture covers the page (the fitted size is 1).
    Q_INVOKABLE static double maxZoom(double pageWidth, double pageHeight, double pictureWidth,
                                      double pictureHeight);

    Q_INVOKABLE void onPageChanged(int index);
    Q_INVOKABLE void toggleInfoVisibility();
    Q_INVOKABLE void likeWallpaper() { spawnLike(); }
    Q_INVOKABLE void downloadWallpaper() { spawnDownload(); }
    Q_INVOKABLE void openFileFolder(const QString &folderPath);

    QCoro::Task<> _likeWallpaper();
    QCoro::Task<> _downloadWallpaper();
    void _showErrorSnackBar(Message message, const QString &detail = {});

Q_SIGNALS:
    void argumentChanged();
    void currentChanged();
    void infoVisibleChanged();
    void downloadingChanged();
    void messageChanged();

private:
    void spawnLike();
    void spawnDownload();
    void show(Message message, const QString &detail = {});
    void setDownloading(bool downloading);

    QVariantMap m_argument;
    QPointer<WallpaperList> m_list;
    int m_currentIndex = 0;
    bool m_infoVisible = true;
    bool m_downloading = false;
    QSet<qint64> m_liked;
    QSet<qint64> m_liking;
    Message m_message = Message::None;
    QString m_messageDetail;
    int m_messageSerial = 0;
    QString m_savedPath;
    QString m_savedFolder;
};
