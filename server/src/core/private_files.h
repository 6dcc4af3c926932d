#pragma once

#include <QFile>
#include <QString>

// The server's data (accounts, password hashes, sessions, credits) is for the
// user who runs it: on Unix its folder is 0700 and its files 0600, whatever
// the umask, and what an older version left more open is tightened at start.
// Elsewhere the per-user profile keeps it private and these only create.
namespace PrivateFiles {

inline constexpr QFile::Permissions kDirPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
inline constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;

// Creates the folder, each missing part owner-only from the moment it exists;
// a folder already there loses its group and other bits. False when it is not
// there afterwards.
bool ensureDir(const QString &path);

// Creates an empty owner-only file unless the file exists.
bool ensureFile(const QString &path);

// Takes the group and other bits off every regular file directly in the
// folder. Links and subfolders are left alone.
void restrictFilesIn(const QString &directory);

} // namespace PrivateFiles
