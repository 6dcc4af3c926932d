/*
 * Turns a media address into a place on disk. A relative address gets the configured media root,
 * and its query or fragment is cut off. The last path segment becomes the file name only when it
 * passes a cross-platform name check; otherwise a truncated SHA-256 of the address names the file.
 * The folder sits under the system temporary directory and is accepted only when it is no link and
 * is a directory, and on Unix only when the current user owns it. filePathFor builds a path
 * without creating anything, so any caller that writes must call ensureFolder first.
 */
#include "services/video/video_files.h"

#include "config/app_settings.h"
#include "utils/app_context.h"
#include "utils/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString mediaRoot()
{
    const AppSettings *settings = AppContext::current().settings;
    QString root = settings ? settings->mediaRoot.toString() : QString();
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

} // namespace

namespace VideoFiles {

// Any address starting with "http" counts as complete, and that includes "https". Anything else is
// appended to the root as it is, with no slash added.
QString completeAddress(const QString &address)
{
    if (address.startsWith(QLatin1String("http")))
        return address;
    return mediaRoot() + address;
}

QString withoutQuery(const QString &address)
{
    // Whichever of '?' and '#' comes first ends the path, so "a.mp4#t?x" gives "a.mp4".
    qsizetype end = address.indexOf(u'?');
    const qsizetype fragment = address.indexOf(u'#');
    if (fragment >= 0 && (end < 0 || fragment < end))
        end = fragment;
    return end < 0 ? address : address.left(end);
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
        // Separators, drive letters and what Windows refuses in a name.
        if (QStringView(u"/\\:<>\"|?*").contains(c))
            return false;
    }
    if (name.endsWith(u'.') || name.endsWith(u' ') || isReservedDeviceName(name))
        return false;
    return true;
}

QString fileNameFor(const QString &address)
{
    const QString path = withoutQuery(address);
    const QString last = path.section(u'/', -1);
    if (isSafeName(last))
        return last;
    // An unsafe segment keeps a short alphanumeric extension, lowercased. For example, "a:b.MP4"
    // fails on ':' and becomes "video-" plus the first 32 hex digits of the path's hash plus
    // ".mp4". An extension longer than eight characters, or with other characters in it, is
    // dropped.
    static const QRegularExpression plainExtension(QStringLiteral("\\.([A-Za-z0-9]{1,8})$"));
    const QRegularExpressionMatch ext = plainExtension.match(last);
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("video-") + QString::fromLatin1(hash) +
           (ext.hasMatch() ? u'.' + ext.captured(1).toLower() : QString());
}

QString folderPath() { return QDir::tempPath() + QStringLiteral("/lumora-videos"); }

std::optional<QString> ensureFolder()
{
    const QString folder = folderPath();
    const QFileInfo info(folder);
    // A shared temporary directory: a link or another user's folder there is not ours.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return std::nullopt;
#ifdef Q_OS_UNIX
    if (info.exists() && info.ownerId() != uint(::getuid()))
        return std::nullopt;
#endif
    if (!PrivateFiles::ensureDir(folder))
        return std::nullopt;
    return folder;
}

QString filePathFor(const QString &address)
{
    return folderPath() + u'/' + fileNameFor(completeAddress(address));
}

} // namespace VideoFiles
