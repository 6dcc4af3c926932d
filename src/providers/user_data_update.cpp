/*
 * Turns the backend's user object into a UserDataUpdate, checking each field's JSON type. Absent
 * or null texts leave their member unset; absent or null flags become false and an absent or null
 * integral becomes 0, so flags and integral are always set in the result. A wrong type throws
 * FormatError naming the key.
 */
#include "providers/user_data_update.h"

#include "utils/app_error.h"

namespace {

std::optional<QString> textField(const QJsonObject &user, const char *key)
{
    const QJsonValue value = user.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw FormatError(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return value.toString();
}

bool flagField(const QJsonObject &user, const char *key)
{
    const QJsonValue value = user.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw FormatError(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
    return value.toBool();
}

} // namespace

std::optional<qint64> UserDataUpdate::integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Rejects fractions and magnitudes beyond 9e18 before the value is used as an integer.
    // Example: 12.0 gives 12, while 12.5 and 1e19 give none.
    if (d != double(qint64(d)) || d > 9.0e18 || d < -9.0e18)
        return std::nullopt;
    return qint64(d);
}

UserDataUpdate UserDataUpdate::fromUserJson(const QJsonObject &user)
{
    UserDataUpdate u;
    u.userName = textField(user, "username");
    u.email = textField(user, "email");
    u.avatar = textField(user, "avatar");
    u.memberLevel = textField(user, "membership_level");
    u.memberExpiry = textField(user, "membership_expiry");
    u.phoneNumber = textField(user, "phone_number");
    u.hasUnlimitedChat = flagField(user, "has_unlimited_chat");
    u.hasAdvancedFeatures = flagField(user, "has_advanced_features");
    u.hasPrioritySupport = flagField(user, "has_priority_support");
    const QJsonValue integral = user.value(QStringLiteral("integral"));
    // Here null counts as 0 rather than leaving the member unset, unlike the texts.
    if (integral.isUndefined() || integral.isNull()) {
        u.integral = 0;
    } else {
        u.integral = integerOf(integral);
        if (!u.integral)
            throw FormatError(QStringLiteral("\"integral\" is not an integer"));
    }
    return u;
}
