/*
 * Most field checks test for emptiness first and give the "please enter" text before any pattern
 * is tried; an empty phone number is accepted. Messages come from tr3 in three language forms. The
 * keyring check looks for a CredentialStoreError that reports itself unavailable, whether given
 * directly or inside an exception_ptr.
 */
#include "utils/form_validators.h"

#include "l10n/tr3.h"
#include "utils/credential_store.h"

#include <QRegularExpression>

namespace FormValidators {

namespace {
// Anchored at the very end: a plain "$" would also accept a trailing line break.
bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    // Every pattern is built with anchoredPattern, so hasMatch means the whole text matched.
    return pattern.match(text).hasMatch();
}
} // namespace

bool isEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[^\\s@]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return matchesWhole(pattern, text);
}

bool isRegistrationPassword(const QString &text)
{
    // [0-9] rather than \d: only ASCII digits count.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9]{6,20}")));
    // Example: "abc123" passes; "abcdef" has no digit, "abc12" has only five characters, and
    // "abc_12" contains a character that is neither a letter nor a digit.
    return matchesWhole(pattern, text);
}

bool isPhone(const QString &text)
{
    // Example: "+12" is the shortest accepted number and fifteen digits the longest; "+012" fails
    // on its zero first digit, and spaces or dashes fail anywhere.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+[1-9][0-9]{1,14}")));
    return matchesWhole(pattern, text);
}

QString emailError(const QString &email)
{
    if (email.isEmpty())
        return tr3(QStringLiteral("请输入邮箱"), QStringLiteral("請輸入郵箱"),
                   QStringLiteral("Please enter your email"));
    if (!isEmail(email))
        return tr3(QStringLiteral("请输入有效的邮箱"), QStringLiteral("請輸入有效的郵箱"),
                   QStringLiteral("Please enter a valid email"));
    return {};
}

QString requiredPasswordError(const QString &password)
{
    if (password.isEmpty())
        return tr3(QStringLiteral("请输入密码"), QStringLiteral("請輸入密碼"),
                   QStringLiteral("Please enter your password"));
    return {};
}

QString nameError(const QString &name)
{
    if (name.isEmpty())
        return tr3(QStringLiteral("请输入姓名"), QStringLiteral("請輸入姓名"),
                   QStringLiteral("Please enter your name"));
    return {};
}

QString registrationPasswordError(const QString &password)
{
    // An empty password gets the same text as the login form's required check.
    if (password.isEmpty())
        return requiredPasswordError(password);
    if (!isRegistrationPassword(password))
        return tr3(QStringLiteral("密码必须为6-20个字符，并包含字母和数字"),
                   QStringLiteral("密碼必須為6-20個字符，並包含字母和數字"),
                   QStringLiteral("Password must be 6-20 characters and include letters and numbers"));
    return {};
}

QString confirmationError(const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return requiredPasswordError(confirmation);
    // An exact, case-sensitive comparison of the two texts.
    if (confirmation != password)
        return tr3(QStringLiteral("两次输入的密码不一致"), QStringLiteral("兩次輸入的密碼不一致"),
                   QStringLiteral("Passwords do not match"));
    return {};
}

QString phoneError(const QString &phone)
{
    // The phone number is optional, so an empty one passes.
    if (phone.isEmpty())
        return {};
    // This is checked before the pattern, so a number missing its country-code "+" gets a separate
    // hint.
    if (!phone.startsWith(QLatin1Char('+')))
        return QStringLiteral("Phone number must start with country code (e.g. +1, +86)");
    if (!isPhone(phone))
        return tr3(QStringLiteral("请输入有效的手机号"), QStringLiteral("請輸入有效的手機號"),
                   QStringLiteral("Please enter a valid phone number"));
    return {};
}

bool isKeyringMissing(const std::exception &error)
{
    // Any other exception type casts to null and counts as not missing.
    const auto *storeError = dynamic_cast<const CredentialStoreError *>(&error);
    return storeError && storeError->isUnavailable();
}

bool isKeyringMissing(std::exception_ptr error)
{
    // The exception is rethrown to reach the std::exception inside; an exception of any other type
    // is caught and gives false.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isKeyringMissing(e);
    } catch (...) {
    }
    return false;
}

QString keyringMissingText()
{
    return tr3(QStringLiteral(
                   "系统密钥环不可用。Lumora Ai 需要系统密钥环（例如 GNOME 密钥环或 KWallet）来保存登录信息，"
                   "请安装或解锁后重试。"),
               QStringLiteral(
                   "系統密鑰環不可用。Lumora Ai 需要系統密鑰環（例如 GNOME 密鑰環或 KWallet）來保存登錄信息，"
                   "請安裝或解鎖後重試。"),
               QStringLiteral(
                   "The system keyring is not available. Lumora Ai keeps your login in the system keyring "
                   "(such as GNOME Keyring or KWallet); please install or unlock one and try again."));
}

} // namespace FormValidators
