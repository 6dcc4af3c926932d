/*
 * Creates the server's private folders and files with owner-only permissions and takes group and
 * other bits off ones already there. ensureDir makes each missing part of the path itself, so no
 * part exists for a moment with umask-derived bits, and then tightens the final folder. ensureFile
 * only creates new files, and restrictFilesIn tightens regular files one level deep. On non-Unix
 * builds tighten does nothing, so only the creation modes apply.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFiles {

namespace {

#ifdef Q_OS_UNIX
constexpr QFile::Permissions kSharedBits = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
#endif

// Only removes bits: what the owner made read-only stays read-only.
void tighten(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    const QFile::Permissions now = info.permissions();
    // The call is skipped when no shared bit is set, and the result of setPermissions is not
    // checked.
    if (now & kSharedBits)
        QFile::setPermissions(info.filePath(), now & ~kSharedBits);
#else
    Q_UNUSED(info);
#endif
}

} // namespace

bool ensureDir(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Missing parts are made one by one from the top (QDir::mkpath would use the umask).
    QStringList missing;
    // Walks up until it reaches an existing path or a link; e.g. with /srv present, /srv/a/b gives
    // missing = [/srv/a, /srv/a/b], top first.
    for (QString p = absolute; !QFileInfo::exists(p) && !QFileInfo(p).isSymLink(); p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (QFileInfo(p).isRoot())
            break;
    }
    for (const QString &p : std::as_const(missing)) {
        // A failed mkdir is accepted when the folder is there anyway, e.g. when it was made
        // between the existence check and this call.
        if (!QDir().mkdir(p, kDirPermissions) && !QFileInfo(p).isDir())
            return false;
    }
    if (!QFileInfo(absolute).isDir())
        return false;
    tighten(QFileInfo(absolute));
    return true;
}

bool ensureFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFilePermissions);
}

void restrictFilesIn(const QString &directory)
{
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            tighten(entry);
    }
}

} // namespace PrivateFiles
