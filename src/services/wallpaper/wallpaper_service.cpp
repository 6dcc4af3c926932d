/*
 * Serves the wallpaper pages: categories and pages of image content from the API, likes and views,
 * and downloads. A picture is downloaded into a user-owned folder under the temporary directory,
 * then saved as a JPEG under Documents/Wallpapers. Page replies are checked strictly, and present
 * fields of the wrong type raise FormatError. getWallpapers and getCategories turn every caught
 * failure into an empty result, while fetchWallpapers and likeWallpaper rethrow. A download is
 * named from the address's last segment when that is a plain name, else from a hash.
 * saveToWallpapers copies it out under a name made of id and time, and openSaveFolder opens only
 * that save folder.
 */
#include "services/wallpaper/wallpaper_service.h"

#include "config/app_settings.h"
#include "services/api/api_service.h"
#include "services/wallpaper/folder_launcher.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/private_files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kType = QStringLiteral("image");

bool codeIsZero(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0;
}

// An absent key and JSON null both count as missing.
bool present(const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); }

// "page" and the like: a whole number, or the fallback when absent.
int pageNumber(const QJsonObject &data, const QString &key, int fallback)
{
    const QJsonValue v = data.value(key);
    if (!present(v))
        return fallback;
    // A number with a fraction is refused. 2.0 gives 2, while 2.5 or "2" throw FormatError, and
    // null or absent gives the fallback.
    if (!v.isDouble() || v.toDouble() != double(v.toInteger()))
        throw FormatError(QStringLiteral("\"%1\" is not an integer").arg(key));
    return int(v.toInteger());
}

// Names Windows keeps for devices, with or without an extension.
bool reservedDeviceName(const QString &name)
{
    static const QRegularExpression devices(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return devices.match(name).hasMatch();
}

// A segment that names a file inside one folder and nothing else.
bool plainFileName(const QString &name)
{
    // Names longer than 200 UTF-16 units are refused, as are separators, drive colons, control
    // characters and invisible format characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            return false;
    }
    // Trailing dots and spaces vanish on Windows, turning "x." into "x".
    if (name.endsWith(u'.') || name.endsWith(u' ') || name.startsWith(u' '))
        return false;
    return !reservedDeviceName(name);
}

// The words of a reply that says no, or its code when it has none.
QString serverMessage(const QJsonObject &reply)
{
    const QString message = reply.value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        return message;
    return QStringLiteral("请求失败，code: %1").arg(reply.value(QStringLiteral("code")).toVariant().toString());
}

// Checks only the first three bytes of the data.
bool isJpeg(const QByteArray &bytes) { return bytes.startsWith("\xFF\xD8\xFF"); }

// The picture as JPEG; none when Qt cannot read it. Transparency lies on white.
std::optional<QByteArray> toJpeg(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    // Painting onto an opaque white image before encoding removes any alpha channel. A
    // half-transparent pixel becomes a blend with white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // Qt's JPEG quality setting runs from 0 to 100.
    writer.setQuality(92);
    if (!writer.write(flat))
        return std::nullopt;
    return out;
}

} // namespace

WallpaperService &WallpaperService::instance()
{
    // A function-local static, created on the first call and never replaced.
    static WallpaperService service;
    return service;
}

QCoro::Task<QList<Category>> WallpaperService::getCategories(QObject *owner)
{
    try {
        const QJsonObject reply = co_await ApiService::instance().getCategories(kType, owner);
        const QJsonValue data = reply.value(QStringLiteral("data"));
        const QJsonValue list = data.toObject().value(QStringLiteral("list"));
        // A refused reply, a missing data object or an absent list all give an empty list without
        // logging. A list of the wrong type, or a non-object entry, throws and is logged below.
        if (!codeIsZero(reply) || !data.isObject() || !present(list))
            co_return QList<Category>{};
        if (!list.isArray())
            throw FormatError(QStringLiteral("\"list\" is not a list"));
        QList<Category> categories;
        for (const QJsonValue &item : list.toArray()) {
            if (!item.isObject())
                throw FormatError(QStringLiteral("a category is not an object"));
            categories << Category::fromJson(item.toObject());
        }
        co_return categories;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取壁纸栏目列表失败"), errorText(e));
    }
    co_return QList<Category>{};
}

QCoro::Task<WallpaperPageResult> WallpaperService::getWallpapers(std::optional<qint64> categoryId, int page,
                                                                 QObject *owner)
{
    try {
        // Any failure from fetchWallpapers becomes a default page. fetchWallpapers has already
        // logged it unless the server refused.
        co_return co_await fetchWallpapers(categoryId, page, owner);
    } catch (const std::exception &) {
        // Logged where it failed.
    }
    co_return WallpaperPageResult{};
}

QCoro::Task<WallpaperPageResult> WallpaperService::fetchWallpapers(std::optional<qint64> categoryId, int page,
                                                                   QObject *owner)
{
    // The server's own no is its answer, not a failure of the call: not logged.
    bool refused = false;
    try {
        // The page size is the class's fixed pageSize, not a parameter.
        const QJsonObject reply =
            co_await ApiService::instance().getContents(categoryId, page, pageSize, kType, owner);
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // An absent or null "data" counts as the server's refusal and is rethrown without logging.
        // "data" of any other non-object type is a format error, which is logged and then
        // rethrown.
        if (!codeIsZero(reply) || !present(data)) {
            refused = true;
            throw ApiException(serverMessage(reply), ErrorKind::Server);
        }
        if (!data.isObject())
            throw FormatError(QStringLiteral("\"data\" is not an object"));
        const QJsonObject fields = data.toObject();
        WallpaperPageResult result;
        const QJsonValue list = fields.value(QStringLiteral("list"));
        // An absent or null "list" leaves an empty page. Every entry must be an object, or the
        // whole page fails.
        if (present(list)) {
            if (!list.isArray())
                throw FormatError(QStringLiteral("\"list\" is not a list"));
            for (const QJsonValue &item : list.toArray()) {
                if (!item.isObject())
                    throw FormatError(QStringLiteral("a wallpaper is not an object"));
                result.list << WallpaperContent::fromJson(item.toObject());
            }
        }
        result.currentPage = pageNumber(fields, QStringLiteral("page"), 1);
        result.lastPage = pageNumber(fields, QStringLiteral("total_pages"), 1);
        result.total = pageNumber(fields, QStringLiteral("total"), 0);
        co_return result;
    } catch (const std::exception &e) {
        if (!refused)
            AppLogger::error(QStringLiteral("获取壁纸内容列表失败"), errorText(e));
        throw;
    }
}

QCoro::Task<> WallpaperService::recordWallpaperView(qint64 contentId)
{
    try {
        co_await ApiService::instance().viewContent(contentId);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("记录壁纸浏览次数失败"), errorText(e));
    }
}

QCoro::Task<QJsonObject> WallpaperService::likeWallpaper(WallpaperContent wallpaper, QObject *owner)
{
    try {
        // The reply is passed through unchanged. A failure is logged and rethrown to the caller.
        co_return co_await ApiService::instance().likeContent(wallpaper.id, owner);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("壁纸点赞失败"), errorText(e));
        throw;
    }
}

QString WallpaperService::resolveAddress(const QString &address)
{
    if (address.startsWith(QLatin1String("http")))
        return address;
    QString root;
    // The root is taken from settings only when an application context is installed and holds
    // them, with its trailing slash stripped. Otherwise the address stays relative.
    if (AppContext::isInstalled() && AppContext::current().settings)
        root = AppContext::current().settings->mediaRoot.toString(QUrl::StripTrailingSlash);
    if (address.isEmpty())
        return address;
    return root + (address.startsWith(u'/') ? QString() : QStringLiteral("/")) + address;
}

QString WallpaperService::tempFolder() { return QDir::tempPath() + QStringLiteral("/lumora-wallpapers"); }

QString WallpaperService::tempFileName(const QString &address)
{
    QString path = address.section(u'?', 0, 0).section(u'#', 0, 0);
    const QString segment = QUrl::fromPercentEncoding(path.section(u'/', -1).toUtf8());
    if (plainFileName(segment))
        return segment;
    // Nothing usable in the address: a stable name of our own.
    return QStringLiteral("wallpaper-")
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

namespace {
// The download folder, made owner-only; refused when it is a link or someone else's.
QString preparedTempFolder()
{
    const QString folder = WallpaperService::tempFolder();
    // The link check comes before ensureDir, so a link at that path is never used. On Unix the
    // owner is compared with the effective user once the folder exists.
    if (QFileInfo(folder).isSymLink() || !PrivateFiles::ensureDir(folder))
        throw GeneralError(QStringLiteral("cannot use the download folder"));
#ifdef Q_OS_UNIX
    if (QFileInfo(folder).ownerId() != ::geteuid())
        throw GeneralError(QStringLiteral("the download folder belongs to another user"));
#endif
    return folder;
}
} // namespace

QCoro::Task<std::optional<QString>> WallpaperService::downloadToTemp(QString address)
{
    try {
        const QString folder = preparedTempFolder();
        const QString url = resolveAddress(address);
        const QString file = folder + u'/' + tempFileName(url);

        // No owner is passed, so leaving a page does not cancel the download. maxDownloadBytes is
        // given as the request's reply limit.
        HttpRequest request{.url = QUrl(url), .maxReplyBytes = maxDownloadBytes};
        const HttpReply reply = co_await ApiService::instance().send(std::move(request));
        // Any status other than 200 is logged and gives none, and an existing file at that name is
        // left untouched.
        if (reply.statusCode != 200) {
            AppLogger::error(QStringLiteral("下载壁纸失败: HTTP ") + QString::number(reply.statusCode));
            co_return std::nullopt;
        }
        // The old file stays until the new one is complete.
        QSaveFile out(file);
        // Any failed step throws with the save file's error text, and the catch below turns it
        // into none.
        if (!out.open(QIODevice::WriteOnly) || out.write(reply.body) != reply.body.size() || !out.commit())
            throw GeneralError(QStringLiteral("cannot write the downloaded picture: ") + out.errorString());
        co_return file;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("下载壁纸到临时目录失败: ") + errorText(e));
    }
    co_return std::nullopt;
}

QString WallpaperService::getWallpaperSaveDirectory() const
{
    // Throws when the platform reports no documents folder or when the subfolder cannot be made.
    // mkpath also succeeds when the folder already exists.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw GeneralError(QStringLiteral("no documents folder"));
    const QString folder = documents + QStringLiteral("/Wallpapers");
    if (!QDir().mkpath(folder))
        throw GeneralError(QStringLiteral("cannot create the folder ") + folder);
    return folder;
}

QString WallpaperService::saveToWallpapers(const QString &downloadedFile, qint64 wallpaperId, qint64 nowMs) const
{
    const QString folder = getWallpaperSaveDirectory();
    QFile in(downloadedFile);
    if (!in.open(QIODevice::ReadOnly))
        throw GeneralError(QStringLiteral("cannot read the downloaded picture: ") + in.errorString());
    // Reading one byte past the limit tells an oversized file apart from one exactly at the limit,
    // without loading all of it.
    QByteArray bytes = in.read(maxDownloadBytes + 1);
    if (bytes.size() > maxDownloadBytes)
        throw GeneralError(QStringLiteral("the downloaded picture is too large"));
    // The name always says ".jpg"; the content is made to match when Qt can read it.
    if (!isJpeg(bytes)) {
        if (std::optional<QByteArray> jpeg = toJpeg(bytes))
            bytes = std::move(*jpeg);
        else
            AppLogger::warning(QStringLiteral("壁纸无法转换为JPEG，按原样保存"));
    }
    // Id 42 at nowMs 5000 gives "壁纸_42_5000.jpg". The caller's time keeps repeated saves of one
    // wallpaper apart, and the same id and time would replace the earlier file.
    const QString path = folder + QStringLiteral("/壁纸_%1_%2.jpg").arg(wallpaperId).arg(nowMs);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw GeneralError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString());
    return path;
}

WallpaperService::FolderOpen WallpaperService::openSaveFolder(const QString &folderPath) const
{
    try {
        // Both paths are canonicalised, which resolves links and "..", so only the save folder
        // itself passes. canonicalFilePath is empty for a missing path, so an empty own path is
        // also refused.
        const QString own = QFileInfo(getWallpaperSaveDirectory()).canonicalFilePath();
        const QString asked = QFileInfo(folderPath).canonicalFilePath();
        if (own.isEmpty() || asked != own) {
            AppLogger::error(QStringLiteral("无法打开文件夹: ") + folderPath, QStringLiteral("not the wallpapers folder"));
            return FolderOpen::Refused;
        }
        // The canonical path of the save folder is opened, not the caller's text. A launcher set
        // by tests takes the platform's place.
        if (!FolderLauncher::open(QUrl::fromLocalFile(own))) {
            AppLogger::error(QStringLiteral("无法打开文件夹: ") + folderPath);
            return FolderOpen::Failed;
        }
        return FolderOpen::Opened;
    } catch (const std::exception &e) {
        // A failure to find or create the save folder ends as Failed, not Refused.
        AppLogger::error(QStringLiteral("打开文件夹时出错: ") + errorText(e));
        return FolderOpen::Failed;
    }
}
