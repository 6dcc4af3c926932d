#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The signed-in user's avatar, cached on disk so the top bars show it without a request.
class FileUtils
{
public:
    // <cache>/avatars, created (with parents) if absent.
    static QString getAvatarCachePath();
    // Downloads an https (or loopback http) image into a new avatar_<ms>.jpg and returns its
    // path; none for any other status or on failure (failures are logged). Never throws.
    static QCoro::Task<std::optional<QString>> cacheAvatarImage(const QString &url);
    // Deletes the avatar cache folder with everything in it. Never throws.
    static void clearAvatarCache();
};
