#pragma once

#include <QUrl>
#include <functional>

// Hands a local folder to the system's file manager. Tests put a recorder in its place
// so no file manager opens.
namespace FolderLauncher {

using Launcher = std::function<bool(const QUrl &)>;

// True when the platform took the address.
bool open(const QUrl &folder);
// An empty launcher restores the platform's own.
void setLauncherForTests(Launcher launcher);

} // namespace FolderLauncher
