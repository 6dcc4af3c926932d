/*
 * Sorts failures into kinds and turns them into texts for the login and registration forms and for
 * other views, each text given to tr3 in simplified Chinese, traditional Chinese and English. A
 * Failure holds the kind and text taken from an exception. The predicates group kinds, and a
 * failure of kind Unknown is judged by words in its text. Error keys such as "errorNetwork" map to
 * a kind through kindOfKey and to a text through keyText. loginMessage and registrationMessage
 * strip an "Exception: " prefix, then try their known keys, then a failure to reach the server,
 * then a generic form text.
 */
#include "utils/error_classifier.h"

#include "config/api_config.h"
#include "l10n/tr3.h"
#include "utils/text_cut.h"

#include <QHash>
#include <QUrl>

namespace ErrorClassifier {

namespace {

// A case-sensitive substring search; any one word is enough.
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
    // Any "http" counts, so "https" addresses and texts quoting a URL match too.
    if (containsAny(text, {QLatin1String("http"), QLatin1String("api/token"), QLatin1String("/api/")}))
        return true;
    // Without a configured host there is nothing to look for (an empty needle would match all).
    const QString host = QUrl(ApiConfig::baseUrl()).host();
    return !host.isEmpty() && text.contains(host);
}

// The forms' last rule before their fallback: the failure is about reaching the server.
bool aboutReachingTheServer(const Failure &failure, const QString &key)
{
    // The four transport kinds always count. An Unknown failure counts only when its key is one of
    // the two exception names or mentions the backend, such as a key that quotes the request's
    // address.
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

// Both constructors derive the kind and text once, at construction, through errorKind and
// errorText.
Failure::Failure(const std::exception &error) : kind(errorKind(error)), text(errorText(error)) {}

Failure::Failure(std::exception_ptr error) : kind(errorKind(error)), text(errorText(error)) {}

bool isNetworkFailure(const Failure &failure)
{
    // The Network kind counts but NotSent does not; Unknown failures are recognized by the key or
    // exception names inside their text.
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

bool answerMayBeLost(const Failure &failure)
{
    // These are the kinds where the request may have reached the server but its answer did not
    // arrive whole. Unreachable and NotSent, which never reached it, are left out.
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

QString incompleteAnswerText()
{
    return tr3(u"服务器未返回完整结果，请先确认积分再重试", u"服務器未返回完整結果，請先確認積分再重試",
               u"No complete answer came from the server; please check your credits before trying again");
}

bool isConnectionFailure(const Failure &failure)
{
    // This test is narrower than isNetworkFailure: the Network kind is excluded, and an Unknown
    // failure's text must name a connection or one of the two exception names, matched with case.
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

QString withoutExceptionPrefix(const QString &text)
{
    const QLatin1String prefix("Exception: ");
    // Only one leading prefix is removed: "Exception: errorNetwork" becomes "errorNetwork", and a
    // text without the prefix comes back unchanged.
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
    // Keys not in the table, the server's own wording included, give Unknown.
    return kinds.value(key, ErrorKind::Unknown);
}

QString loginMessage(const Failure &failure)
{
    // The order matters: known keys first, then reaching the server, then a Rejected failure whose
    // text is no key. That text is shown in the server's words after TextCut::paragraph, so kind
    // Rejected with "Exception: Too many attempts" shows "Too many attempts". Anything else gets
    // the generic login text.
    const QString key = withoutExceptionPrefix(failure.text);
    // Either this literal text or the key errorTokenExpired gives the expired-login text.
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
    // Refused for now, not for the password (too many failed logins): the server's words.
    if (failure.kind == ErrorKind::Rejected && !key.isEmpty() && !keyText(key))
        return TextCut::paragraph(key);
    return tr3(QStringLiteral("登录失败，请检查您的邮箱和密码"),
               QStringLiteral("登錄失敗，請檢查您的郵箱和密碼"),
               QStringLiteral("Login failed, please check your email and password"));
}

QString registrationMessage(const Failure &failure)
{
    const QString key = withoutExceptionPrefix(failure.text);
    // Every entry here has a text in keyText, so the dereference below never meets an empty
    // optional; a key added here needs a text there too.
    static const QLatin1String ownTexts[] = {
        QLatin1String("errorEmailExists"),  QLatin1String("errorPhoneFormat"),
        QLatin1String("errorNetwork"),      QLatin1String("errorServer"),
        QLatin1String("errorTokenExpired"), QLatin1String("errorUnauthorized")};
    for (QLatin1String own : ownTexts)
        if (key == own)
            return *keyText(key);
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

// Any other key gives an empty optional, which loginMessage relies on to tell a key from the
// server's own words.
std::optional<QString> keyText(const QString &key)
{
    if (key == QLatin1String("errorNetwork"))
        return networkErrorText();
    if (key == QLatin1String("errorServer"))
        return serverErrorText();
    if (key == QLatin1String("errorTokenExpired"))
        return loginExpiredText();
    if (key == QLatin1String("errorUnauthorized"))
        return authenticationFailedText();
    if (key == QLatin1String("errorTokenRequired"))
        return tr3(u"请先登录后再使用此功能", u"請先登錄後再使用此功能", u"Please login first to use this feature");
    if (key == QLatin1String("errorToken"))
        return tr3(u"获取令牌失败", u"獲取令牌失敗", u"Failed to get token");
    if (key == QLatin1String("errorInsufficientCredits"))
        return tr3(u"积分不足", u"積分不足", u"Insufficient credits");
    if (key == QLatin1String("errorNotFound"))
        return tr3(u"请求的内容不存在", u"請求的內容不存在", u"The requested item was not found");
    if (key == QLatin1String("errorEmailExists"))
        return tr3(u"该邮箱已被注册", u"該郵箱已被註冊", u"This email has already been registered");
    if (key == QLatin1String("errorPhoneFormat"))
        return tr3(u"手机号格式无效", u"手機號格式無效", u"Invalid phone number format");
    return std::nullopt;
}

} // namespace ErrorClassifier
