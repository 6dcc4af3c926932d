/*
 * Names the preference keys under which the session holder keeps each user field, the remember-me
 * choice, the whole user object as JSON, the avatar's local cache path and the low-bandwidth
 * choice. Readers and writers share these constants, so changing a text leaves values saved under
 * the old one unread.
 */
#pragma once

#include <QString>

// The preference keys of the session holder.
namespace UserKeys {
inline const QString userName = QStringLiteral("userName");
inline const QString email = QStringLiteral("email");
inline const QString avatar = QStringLiteral("avatar");
inline const QString avatarCachePath = QStringLiteral("avatarCachePath");
inline const QString memberLevel = QStringLiteral("memberLevel");
inline const QString memberExpiry = QStringLiteral("memberExpiry");
inline const QString phoneNumber = QStringLiteral("phoneNumber");
inline const QString hasUnlimitedChat = QStringLiteral("hasUnlimitedChat");
inline const QString hasAdvancedFeatures = QStringLiteral("hasAdvancedFeatures");
inline const QString hasPrioritySupport = QStringLiteral("hasPrioritySupport");
inline const QString isLoggedIn = QStringLiteral("isLoggedIn");
inline const QString integral = QStringLiteral("integral");
inline const QString userData = QStringLiteral("user_data");
inline const QString rememberMe = QStringLiteral("rememberMe");
// The media host's speed choice: a property of this computer's connection.
inline const QString lowBandwidthMode = QStringLiteral("low_bandwidth_mode");
} // namespace UserKeys
