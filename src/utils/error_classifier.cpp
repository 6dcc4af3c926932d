#include "utils/error_classifier.h"

#include "config/api_config.h"
#include "l10n/tr3.h"

#include <QHash>
#include <QUrl>

namespace ErrorClassifier {

namespace {

bool containsAny(const QString &text, std::initializer_list<QLatin1String> words)
{
    for (QLatin1String word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

// The text names an address, the backend server's host or one of its paths: a
// transport failure in disguise.
bool mentionsBackend(const QString &text)
{
    if (containsAny(text, {QLatin1String("http"), QLatin1String("api/token"), QLatin1String("/api/")}))
        return true;
    // Without a configured host there is nothing to look for (an empty needle would match all).
    const QString host = QUrl(ApiConfig::baseUrl()).host();
    return !host.isEmpty() && text.contains(host);
}

// The forms' last rule before their fallback: the failure is about reaching the server.
bool aboutReachingTheServer(const Failure &failure, const QString &key)
{
    switch (failure.kind) {
    case ErrorKind::Unreachable:
    case ErrorKind::Connection:
    case ErrorKind::Timeout:
    case ErrorKind::NotSent:
        return true;
    case ErrorKind::Unknown:
        return key == QLatin1String("ClientException") || key == QLatin1String("SocketException") ||
               mentionsBackend(key);
    default:
        return false;
    }
}

QString loginExpiredText()
{
    return tr3(QStringLiteral("登录已过期，请重新登录"), QStringLiteral("登錄已過期，請重新登錄"),
               QStringLiteral("Login expired, please login again"));
}

QString serverErrorText()
{
    return tr3(QStringLiteral("服务器错误"), QStringLiteral("服務器錯誤"), QStringLiteral("Server Error"));
}

QString authenticationFailedText()
{
    return tr3(QStringLiteral("认证失败"), QStringLiteral("認證失敗"),
               QStringLiteral("Authentication failed"));
}

} // namespace

Failure::Failure(const std::exception &error) : kind(errorKind(error)), text(errorText(error)) {}

Failure::Failure(std::exception_ptr error) : kind(errorKind(error)), text(errorText(error)) {}

bool isNetworkFailure(const Failure &failure)
{
    switch (failure.kind) {
    case ErrorKind::Unreachable:
    case ErrorKind::Connection:
    case ErrorKind::Timeout:
    case ErrorKind::Network:
        return true;
    case ErrorKind::Unknown:
        return containsAny(failure.text, {QLatin1String("errorNetwork"), QLatin1String("ClientException"),
                                          QLatin1String("SocketException")});
    default:
        return false;
    }
}

bool isConnectionFailure(const Failure &failure)
{
    switch (failure.kind) {
    case ErrorKind::Unreachable:
    case ErrorKind::Connection:
    case ErrorKind::Timeout:
        return true;
    case ErrorKind::Unknown:
        return containsAny(failure.text, {QLatin1String("Connection"), QLatin1String("SocketException"),
                                          QLatin1String("ClientException")});
    default:
        return false;
    }
}

bool neverReachedServer(const Failure &failure)
{
    return failure.kind == ErrorKind::Unreachable || failure.kind == ErrorKind::NotSent;
}

bool mayHaveBeenApplied(const Failure &failure)
{
    switch (failure.kind) {
    case ErrorKind::Connection:
    case ErrorKind::Timeout:
    case ErrorKind::Network:
    case ErrorKind::Format:
        return true;
    default:
        return false;
    }
}

QString withoutExceptionPrefix(const QString &text)
{
    const QLatin1String prefix("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

ErrorKind kindOfKey(const QString &key)
{
    static const QHash<QString, ErrorKind> kinds = {
        {QStringLiteral("errorNetwork"), ErrorKind::Network},
        {QStringLiteral("errorTokenExpired"), ErrorKind::Unauthorized},
        {QStringLiteral("errorTokenRequired"), ErrorKind::Unauthorized},
        {QStringLiteral("errorToken"), ErrorKind::Unauthorized},
        {QStringLiteral("errorUnauthorized"), ErrorKind::Unauthorized},
        {QStringLiteral("errorInsufficientCredits"), ErrorKind::InsufficientCredits},
        {QStringLiteral("errorNotFound"), ErrorKind::NotFound},
        {QStringLiteral("errorServer"), ErrorKind::Server},
        {QStringLiteral("errorEmailExists"), ErrorKind::Rejected},
        {QStringLiteral("errorPhoneFormat"), ErrorKind::Rejected},
    };
    return kinds.value(key, ErrorKind::Unknown);
}

QString loginMessage(const Failure &failure)
{
    const QString key = withoutExceptionPrefix(failure.text);
    if (key == QStringLiteral("Token无效或已过期") || key == QLatin1String("errorTokenExpired"))
        return loginExpiredText();
    if (key == QLatin1String("errorNetwork"))
        return networkErrorText();
    if (key == QLatin1String("errorServer"))
        return serverErrorText();
    if (key == QLatin1String("errorUnauthorized"))
        return authenticationFailedText();
    if (aboutReachingTheServer(failure, key))
        return networkErrorText();
    return tr3(QStringLiteral("登录失败，请检查您的邮箱和密码"),
               QStringLiteral("登錄失敗，請檢查您的郵箱和密碼"),
               QStringLiteral("Login failed, please check your email and password"));
}

QString registrationMessage(const Failure &failure)
{
    const QString key = withoutExceptionPrefix(failure.text);
    if (key == QLatin1String("errorEmailExists"))
        return tr3(QStringLiteral("该邮箱已被注册"), QStringLiteral("該郵箱已被註冊"),
                   QStringLiteral("This email has already been registered"));
    if (key == QLatin1String("errorPhoneFormat"))
        return tr3(QStringLiteral("手机号格式无效"), QStringLiteral("手機號格式無效"),
                   QStringLiteral("Invalid phone number format"));
    if (key == QLatin1String("errorNetwork"))
        return networkErrorText();
    if (key == QLatin1String("errorServer"))
        return serverErrorText();
    if (key == QLatin1String("errorTokenExpired"))
        return loginExpiredText();
    if (key == QLatin1String("errorUnauthorized"))
        return authenticationFailedText();
    if (aboutReachingTheServer(failure, key))
        return networkErrorText();
    return tr3(QStringLiteral("注册失败，请稍后重试"), QStringLiteral("註冊失敗，請稍後重試"),
               QStringLiteral("Registration failed, please try again later"));
}

QString networkErrorText()
{
    return tr3(QStringLiteral("网络错误，请稍后重试"), QStringLiteral("網絡錯誤，請稍後重試"),
               QStringLiteral("Network error, please try again later"));
}

} // namespace ErrorClassifier
