/*
 * Turns a stored avatar value into a URL the view can load. Network addresses are checked and
 * capped, file and qrc URLs are used as given, and anything else is treated as a local path.
 */
#include "widgets/account/avatar_address.h"

#include "utils/download_cap.h"
#include "utils/file_utils.h"

QUrl AvatarAddress::imageUrl(const QString &value)
{
    if (value.isEmpty())
        return {};
    // This prefix matches both http and https values.
    if (value.startsWith(QLatin1String("http"))) {
        const QUrl url(value);
        if (!FileUtils::isAllowedAvatarAddress(url))
            return {};
        // The view's own download is held to the avatar cache's cap.
        DownloadCap::limitAddress(url, FileUtils::avatarMaxBytes);
        return url;
    }
    if (value.startsWith(QLatin1String("file:")) || value.startsWith(QLatin1String("qrc:")))
        return QUrl(value);
    return QUrl::fromLocalFile(value);
}
