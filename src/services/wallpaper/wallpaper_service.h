#pragma once

#include "models/media/video_models.h"
#include "models/media/wallpaper_models.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QObject;

// The wallpaper side of the media catalogue: categories and pages of "image" contents,
// views and likes, a picture downloaded to the temporary directory, and the user's
// "Wallpapers" folder where saved pictures go. Keeps no caches. Calls that take an
// owner end with it (OwnerGone) when the page that asked has closed.
class WallpaperService
{
public:
    static WallpaperService &instance();

    static constexpr int pageSize = 6;
    // Largest picture a download accepts.
    static constexpr qint64 maxDownloadBytes = 40LL * 1024 * 1024;

    // Never throws: an empty list on any failure.
    QCoro::Task<QList<Category>> getCategories(QObject *owner = nullptr);
    // Never throws: the empty page result on any failure.
    QCoro::Task<WallpaperPageResult> getWallpapers(std::optional<qint64> categoryId = std::nullopt, int page = 1,
                                                   QObject *owner = nullptr);
    // The same page, but a page the server did not give raises its failure instead of
    // answering with the empty page: a screen must not show a failure as an empty
    // catalogue. A "code" other than 0 or a reply without "data" raises ApiException
    // with the server's message.
    QCoro::Task<WallpaperPageResult> fetchWallpapers(std::optional<qint64> categoryId = std::nullopt, int page = 1,
                                                     QObject *owner = nullptr);
    // Never throws.
    QCoro::Task<> recordWallpaperView(qint64 contentId);
    // The decoded reply, whatever its "code"; failures are logged and rethrown.
    QCoro::Task<QJsonObject> likeWallpaper(WallpaperContent wallpaper, QObject *owner = nullptr);
    // Always downloads; the file's path, or none (logged) when no whole picture arrived.
    QCoro::Task<std::optional<QString>> downloadToTemp(QString address);

    // <documents>/Wallpapers, created with its parents when missing; throws GeneralError
    // when it cannot be made.
    QString getWallpaperSaveDirectory() const;
    // Copies a downloaded picture into the save folder as "壁纸_<id>_<ms>.jpg": converted
    // to JPEG when it is another format Qt can read, the bytes as they are otherwise.
    // Written whole or not at all. The new file's path; throws GeneralError on failure.
    QString saveToWallpapers(const QString &downloadedFile, qint64 wallpaperId, qint64 nowMs) const;

    enum class FolderOpen { Opened, Refused, Failed };
    // Opens the save folder in the file manager. Any other path is refused.
    FolderOpen openSaveFolder(const QString &folderPath) const;

    // An address as given, or completed with the media host's root when it does not
    // begin with "http".
    static QString resolveAddress(const QString &address);
    // The app's own folder under the temporary directory that downloads go to.
    static QString tempFolder();
    // The file name a download of this address gets: the last path segment when it is
    // a plain name, otherwise one made from the address.
    static QString tempFileName(const QString &address);

private:
    WallpaperService() = default;
};
