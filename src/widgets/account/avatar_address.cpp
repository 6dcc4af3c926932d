#include "widgets/account/avatar_address.h"

#include "utils/file_utils.h"

QUrl AvatarAddress::imageUrl(const QString &value)
{
    if (value.isEmpty())
        return {};
    if (value.startsWith(QLatin1String("http"))) {
        const QUrl url(value);
        return FileUtils::isAllowedAvatarAddress(url) ? url : QUrl();
    }
    if (value.startsWith(QLatin1String("file:")) || value.startsWith(QLatin1String("qrc:")))
        return QUrl(value);
    return QUrl::fromLocalFile(value);
}
