#pragma once

#include <QFile>
#include <QString>

// Folders and files that hold the user's data (preferences, logs, cached images) are
// readable by their owner only, whatever the umask. On Unix the folders are 0700 and
// the files 0600; elsewhere the per-user profile already keeps them private, and these
// helpers only create what is asked for.
namespace PrivateFiles {

inline constexpr QFile::Permissions kDirPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
inline constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;

// Creates the folder with every missing parent owner-only; a folder already there
// (left by an older version) loses its group and other bits. Parents that already existed are left as
// they are. False when the folder is not there afterwards.
bool ensureDir(const QString &path);

// Takes the group and other bits off an existing file. A symbolic link is left alone (its
// target is not ours to change); a missing file is no error.
void restrictFile(const QString &path);

// Tightens every regular file directly inside the folder whose name ends with suffix
// (all files when suffix is empty). Links and subfolders are left alone.
void restrictFilesIn(const QString &directory, const QString &suffix = {});

// Opens the file, creating it owner read/write when it does not exist yet (mode as for
// QFile::open). An existing file keeps its mode: call restrictFile for that.
bool open(QFile &file, QIODevice::OpenMode mode);

} // namespace PrivateFiles
