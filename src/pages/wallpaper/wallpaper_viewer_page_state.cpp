/*
 * Runs the wallpaper viewer over the grid's WallpaperList, which it receives by pointer in the
 * route argument and follows through its changed signal. Liking and saving are coroutines guarded
 * by QPointer, so answers that arrive after the page is gone mostly do nothing. Every outcome
 * becomes a Message together with a serial number. The text is built only when it is read, and
 * messageChanged is emitted again on a UI language change, so a message on screen is rebuilt in
 * the new language.
 */
#include "pages/wallpaper/wallpaper_viewer_page_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "services/wallpaper/wallpaper_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_formatter.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QJsonObject>
#include <algorithm>

using Message = WallpaperViewerPageState::Message;

WallpaperViewerPageState::WallpaperViewerPageState(QObject *parent) : QObject(parent)
{
    // Re-emitting messageChanged on a language change makes QML read messageText again, in the new
    // language.
    if (LocaleProvider *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, &WallpaperViewerPageState::messageChanged);
}

void WallpaperViewerPageState::setArgument(const QVariantMap &argument)
{
    m_argument = argument;
    // The previous list's connections are cut so its changes no longer move this viewer.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = qobject_cast<WallpaperList *>(argument.value(QStringLiteral("list")).value<QObject *>());
    const int count = m_list ? m_list->count() : 0;
    // Example: index 7 with three wallpapers becomes 2; with no list or an empty one the upper
    // bound max(0, -1) is 0, which keeps clamp's low bound below its high bound.
    m_currentIndex = std::clamp(argument.value(QStringLiteral("index")).toInt(), 0, std::max(0, count - 1));
    if (m_list)
        connect(m_list, &WallpaperList::changed, this, &WallpaperViewerPageState::currentChanged);
    Q_EMIT argumentChanged();
    Q_EMIT currentChanged();
}

QString WallpaperViewerPageState::currentTitle() const
{
    const auto w = m_list ? m_list->at(m_currentIndex) : std::nullopt;
    return w ? w->title : QString();
}

bool WallpaperViewerPageState::currentLiked() const
{
    const auto w = m_list ? m_list->at(m_currentIndex) : std::nullopt;
    return w && m_liked.contains(w->id);
}

double WallpaperViewerPageState::maxZoom(double pageWidth, double pageHeight, double pictureWidth,
                                         double pictureHeight)
{
    // Unknown or zero sizes fall back to 2.5, the limit for a square-matched page.
    if (pageWidth <= 0 || pageHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return 2.5;
    const double sx = pageWidth / pictureWidth;
    const double sy = pageHeight / pictureHeight;
    // Example: page 1000x500 and picture 2000x2000 give sx 0.5 and sy 0.25. The fitted scale is
    // the smaller one, so covering the page takes 0.5 / 0.25 = 2 fitted units, and the result is
    // 5.
    return 2.5 * std::max(sx, sy) / std::min(sx, sy);
}

void WallpaperViewerPageState::onPageChanged(int index)
{
    // Re-reporting the page already shown is ignored, so a view is recorded once per move to a new
    // page.
    if (!m_list || index < 0 || index >= m_list->count() || index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT currentChanged();
    spawn(WallpaperService::instance().recordWallpaperView(m_list->at(index)->id), QStringLiteral("wallpaper view"));
}

void WallpaperViewerPageState::toggleInfoVisibility()
{
    m_infoVisible = !m_infoVisible;
    Q_EMIT infoVisibleChanged();
}

void WallpaperViewerPageState::setDownloading(bool downloading)
{
    if (m_downloading != downloading) {
        m_downloading = downloading;
        Q_EMIT downloadingChanged();
    }
}

void WallpaperViewerPageState::show(Message message, const QString &detail)
{
    m_message = message;
    m_messageDetail = detail;
    // The serial changes even when the same message repeats, so the view shows it again.
    ++m_messageSerial;
    Q_EMIT messageChanged();
}

void WallpaperViewerPageState::_showErrorSnackBar(Message message, const QString &detail) { show(message, detail); }

int WallpaperViewerPageState::messageDurationMs() const
{
    switch (m_message) {
    case Message::AlreadyLiked:
    case Message::Liked:
        // None and every failure fall to the default, the error duration.
        return int(Timing::wallpaperLikeMessage.count());
    case Message::Saved:
        return int(Timing::wallpaperSavedMessage.count());
    default:
        return int(Timing::wallpaperErrorMessage.count());
    }
}

QString WallpaperViewerPageState::messageText() const
{
    QString text;
    switch (m_message) {
    case Message::None: return {};
    case Message::AlreadyLiked: text = tr3(u"已经点过赞了", u"已經點過讚了", u"Already liked"); break;
    case Message::Liked: text = tr3(u"点赞成功", u"點讚成功", u"Liked successfully"); break;
    case Message::LikeFailed: text = tr3(u"点赞失败", u"點讚失敗", u"Like failed"); break;
    case Message::DownloadFailed: text = tr3(u"下载失败", u"下載失敗", u"Download failed"); break;
    case Message::Saved: text = tr3(u"保存成功", u"保存成功", u"Save Successful"); break;
    case Message::SaveFailed: text = tr3(u"保存失败", u"保存失敗", u"Save failed"); break;
    case Message::DownloadError: text = tr3(u"下载出错", u"下載出錯", u"Download error"); break;
    case Message::OpenFolderFailed: text = tr3(u"无法打开文件夹", u"開啟資料夾失敗", u"Failed to open folder"); break;
    }
    // Detail, usually a formatted error, is appended after a colon; without detail only the
    // message shows.
    return m_messageDetail.isEmpty() ? text : text + QStringLiteral(": ") + m_messageDetail;
}

void WallpaperViewerPageState::spawnLike() { spawn(_likeWallpaper(), QStringLiteral("wallpaper like")); }

QCoro::Task<> WallpaperViewerPageState::_likeWallpaper()
{
    // A copy is taken, so later changes to the list do not alter the wallpaper being liked.
    const std::optional<WallpaperContent> current = m_list ? m_list->at(m_currentIndex) : std::nullopt;
    if (!current)
        co_return;
    const qint64 id = current->id;
    // Liked ids are remembered only by this viewer object, so the check holds while the viewer is
    // open.
    if (m_liked.contains(id)) {
        show(Message::AlreadyLiked);
        co_return;
    }
    // A second tap while the first like is on its way sends nothing more.
    if (m_liking.contains(id))
        co_return;
    m_liking.insert(id);
    const QPointer<WallpaperViewerPageState> self(this);
    try {
        const QJsonObject reply = co_await WallpaperService::instance().likeWallpaper(*current, this);
        if (!self)
            co_return;
        // Cleared before the reply code is checked, so a refused like can be tried again.
        m_liking.remove(id);
        const QJsonValue code = reply.value(QStringLiteral("code"));
        // A reply whose code is missing or non-zero ends the like silently, with no message.
        if (!code.isDouble() || code.toDouble() != 0)
            co_return;
        m_liked.insert(id);
        // The list may have changed meanwhile: the wallpaper is looked up again.
        if (m_list && m_list->indexOfId(id) >= 0) {
            WallpaperContent liked = m_list->items().at(m_list->indexOfId(id));
            const QJsonValue likes = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("likes"));
            // The server's count is used when the reply has one; otherwise the known count plus
            // one, counting from 0 when it was unknown.
            liked.likes = likes.isDouble() ? qint64(likes.toDouble()) : liked.likes.value_or(0) + 1;
            // replace triggers changed, which the connection turns into currentChanged, and the
            // grid sees the new count.
            m_list->replace(liked);
        }
        // Emitted even when the wallpaper has left the list, because currentLiked now depends on
        // m_liked.
        Q_EMIT currentChanged();
        show(Message::Liked);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_liking.remove(id);
        show(Message::LikeFailed, ErrorFormatter::formatError(e, true));
    }
}

void WallpaperViewerPageState::spawnDownload() { spawn(_downloadWallpaper(), QStringLiteral("wallpaper download")); }

QCoro::Task<> WallpaperViewerPageState::_downloadWallpaper()
{
    const std::optional<WallpaperContent> current = m_list ? m_list->at(m_currentIndex) : std::nullopt;
    // Only one download at a time; a second tap while one runs is ignored.
    if (!current || m_downloading)
        co_return;
    if (current->filePath.isEmpty()) {
        show(Message::DownloadFailed);
        co_return;
    }
    const QPointer<WallpaperViewerPageState> self(this);
    setDownloading(true);
    std::optional<QString> file;
    try {
        // current is a local copy, so its path and id are still there after this await even if the
        // viewer is destroyed.
        file = co_await WallpaperService::instance().downloadToTemp(current->filePath);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setDownloading(false);
        AppLogger::error(QStringLiteral("下载壁纸过程中发生错误: ") + errorText(e));
        show(Message::DownloadError, ErrorFormatter::formatError(e, true));
        co_return;
    }
    if (self)
        setDownloading(false);
    if (!file) {
        AppLogger::error(QStringLiteral("下载壁纸失败: 临时文件为空"));
        if (self)
            show(Message::DownloadFailed);
        co_return;
    }
    // What the user asked for is saved even when the viewer has been closed meanwhile.
    try {
        const WallpaperService &service = WallpaperService::instance();
        // The current time in milliseconds is passed with the id, so saving the same wallpaper
        // twice uses a different value each time.
        const QString path = service.saveToWallpapers(*file, current->id, AppContext::now().toMSecsSinceEpoch());
        if (!self)
            co_return;
        // Path and folder are set before show, so QML reading them on messageChanged already sees
        // the new values.
        m_savedPath = path;
        m_savedFolder = service.getWallpaperSaveDirectory();
        show(Message::Saved);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存文件失败: ") + errorText(e));
        if (self)
            show(Message::SaveFailed, ErrorFormatter::formatError(e, true));
    }
}

void WallpaperViewerPageState::openFileFolder(const QString &folderPath)
{
    // Anything other than Opened, whatever the reason, shows the same failure message.
    if (WallpaperService::instance().openSaveFolder(folderPath) != WallpaperService::FolderOpen::Opened)
        show(Message::OpenFolderFailed);
}
