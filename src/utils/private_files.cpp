/*
 * Enforces owner-only access on Unix: missing folders are created one level at a time, already
 * owner-only, and existing folders and files lose their group and other bits through one shared
 * helper. Elsewhere these functions only create folders and open files.
 */
#include "utils/private_files.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFiles {

#ifdef Q_OS_UNIX
namespace {

constexpr QFile::Permissions kOwnerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kSharedBits = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Only removes bits: a folder the owner made read-only stays read-only.
void tighten(const QFileInfo &info)
{
    const QFile::Permissions now = info.permissions();
    // Masking keeps the owner's own bits as they were: 0755 becomes 0700, and 0500 is left
    // untouched because it has no shared bits.
    if (now & kSharedBits)
        QFile::setPermissions(info.filePath(), now & kOwnerBits);
}

} // namespace
#endif

bool ensureDir(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_UNIX
    // Missing components are made one by one from the top, so each is owner-only from
    // the moment it exists (QDir::mkpath would create them under the umask).
    QStringList missing;
    // Collects the missing components from the target upward. A dangling link stops the walk, so
    // nothing is created through it.
    for (QString p = absolute; !QFileInfo::exists(p) && !QFileInfo(p).isSymLink();
         p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (QFileInfo(p).isRoot())
            break;
    }
    for (const QString &p : std::as_const(missing)) {
        // A failed mkdir still counts as success when the folder exists, for example when another
        // process made it in the meantime.
        if (!QDir().mkdir(p, kDirPermissions) && !QFileInfo(p).isDir())
            return false;
    }
    if (!QFileInfo(absolute).isDir())
        return false;
    tighten(QFileInfo(absolute));
    return true;
#else
    return QDir().mkpath(absolute) && QFileInfo(absolute).isDir();
#endif
}

void restrictFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    // Missing files and folders are skipped as well.
    if (info.isSymLink() || !info.isFile())
        return;
    tighten(info);
#else
    Q_UNUSED(path);
#endif
}

void restrictFilesIn(const QString &directory, const QString &suffix)
{
#ifdef Q_OS_UNIX
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (suffix.isEmpty() || entry.fileName().endsWith(suffix))
            restrictFile(entry.filePath());
    }
#else
    Q_UNUSED(directory);
    Q_UNUSED(suffix);
#endif
}

bool open(QFile &file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    // The permissions apply only when this call creates the file.
    return file.open(mode, kFilePermissions);
#else
    return file.open(mode);
#endif
}

} // namespace PrivateFiles
