#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>
#include <optional>

class QUrl;

// The signed-in user's avatar, cached on disk so the top bars show it without a request.
class FileUtils
{
public:
    // An avatar download stops beyond this size; the views keep their fallback.
    static constexpr qint64 avatarMaxBytes = 5 * 1024 * 1024;

    // <cache>/avatars, created (with parents) if absent; the folder and its files are
    // the owner's only.
    static QString getAvatarCachePath();
    // Whether an avatar may be fetched from url: https anywhere, plain http only to
    // this computer. The views apply the same rule to the addresses they load.
    static bool isAllowedAvatarAddress(const QUrl &url);
    // Downloads an allowed image of at most avatarMaxBytes into a new avatar_<ms>.jpg and
    // returns its path; none for any other status or on failure (failures are logged).
    // Never throws.
    static QCoro::Task<std::optional<QString>> cacheAvatarImage(const QString &url);
    // Deletes the avatar cache folder with everything in it. Never throws.
    static void clearAvatarCache();
};
