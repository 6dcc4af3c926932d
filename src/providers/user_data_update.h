#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The fields setUserData may change; an unset member leaves its field as it is.
struct UserDataUpdate
{
    std::optional<QString> userName;
    std::optional<QString> email;
    std::optional<QString> avatar;
    std::optional<QString> memberLevel;
    std::optional<QString> memberExpiry;
    std::optional<QString> phoneNumber;
    std::optional<bool> hasUnlimitedChat;
    std::optional<bool> hasAdvancedFeatures;
    std::optional<bool> hasPrioritySupport;
    std::optional<bool> isLoggedIn;
    std::optional<qint64> integral;

    // The backend's user object: texts must be strings or null, flags booleans or
    // null, "integral" an integer or null. Throws FormatError otherwise.
    static UserDataUpdate fromUserJson(const QJsonObject &user);
    // JSON numbers are doubles; only whole values in range count as integers.
    static std::optional<qint64> integerOf(const QJsonValue &value);
};
