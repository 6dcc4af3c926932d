/*
 * Opens a folder through QDesktopServices unless a replacement launcher has been stored. An empty
 * std::function falls back to the platform.
 */
#include "services/wallpaper/folder_launcher.h"

#include <QDesktopServices>

namespace {
FolderLauncher::Launcher &replacement()
{
    static FolderLauncher::Launcher launcher;
    return launcher;
}
} // namespace

bool FolderLauncher::open(const QUrl &folder)
{
    if (replacement())
        return replacement()(folder);
    return QDesktopServices::openUrl(folder);
}

void FolderLauncher::setLauncherForTests(Launcher launcher) { replacement() = std::move(launcher); }
