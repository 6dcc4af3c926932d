/*
 * Gives chat message kinds their stored names and works out a kind for messages stored without
 * one. name and fromName both walk one table of kinds and names. derive tests a message's type,
 * flags, content and id prefix in a fixed order, using the text matchers in the anonymous
 * namespace, and the first rule that matches wins. ofFailure and isError map request failures to
 * kinds and tell the error kinds apart.
 */
#include "models/chat/message_kind.h"

#include "models/chat/chat_message.h"
#include "utils/credit_rules.h"

#include <QRegularExpression>
#include <array>
#include <initializer_list>

namespace {

using Kind = ChatMessageKind;

// These texts are what messages store. Changing one makes messages saved under the old text read
// back with no known kind, so their kind is derived again.
constexpr std::array<std::pair<Kind, const char *>, 10> kNames{{
    {Kind::normal, "normal"},
    {Kind::analysisPending, "analysis_pending"},
    {Kind::analysisWaiting, "analysis_waiting"},
    {Kind::loadingStatus, "loading_status"},
    {Kind::questionPending, "question_pending"},
    {Kind::creditNotice, "credit_notice"},
    {Kind::networkError, "network_error"},
    {Kind::timeoutError, "timeout_error"},
    {Kind::serverError, "server_error"},
    {Kind::otherError, "other_error"},
}};

// True as soon as any word occurs in text. Matching is by substring and is case-sensitive, so
// callers lowercase first when case must not matter.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words)
        if (text.contains(QString::fromUtf16(word)))
            return true;
    return false;
}

// The waiting texts older versions wrote while a backend result was on its way, or
// two bracketed markers, each on one line.
bool readsAsWaiting(const QString &content)
{
    if (containsAny(content, {u"【请等待", u"【由于人员火爆", u"【服务器响应时间较长", u"正在获取分析结果", u"请稍候",
                              u"请稍等", u"八字分析结果获取成功"}))
        return true;
    // A marker needs at least one character between the brackets and may not cross a line break.
    // The first next() consumes one match; a second hasNext means there are two or more. One
    // marker gives false, two give true.
    static const QRegularExpression marker(QStringLiteral("【[^】\\n]+】"));
    QRegularExpressionMatchIterator it = marker.globalMatch(content);
    if (!it.hasNext())
        return false;
    it.next();
    return it.hasNext();
}

// An error bubble's kind by the failure texts the app wrote.
Kind errorOfText(const QString &content)
{
    // Lowercased so the English phrases match in any case. The checks run in order, so a text
    // naming both a network error and a timeout reads as networkError.
    const QString lower = content.toLower();
    if (containsAny(lower, {u"网络错误", u"網絡錯誤", u"network error"}))
        return Kind::networkError;
    if (containsAny(lower, {u"timed out", u"timeout", u"超时", u"超時"}))
        return Kind::timeoutError;
    if (containsAny(lower, {u"请求失败", u"請求失敗", u"request failed", u"failed to get analysis result", u"服务器错误",
                            u"服務器錯誤", u"server error"}))
        return Kind::serverError;
    return Kind::otherError;
}

bool idStartsWith(const ChatMessage &m, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes)
        if (m.id.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

QString MessageKinds::name(ChatMessageKind kind)
{
    for (const auto &[k, text] : kNames)
        if (k == kind)
            return QLatin1String(text);
    return QStringLiteral("normal");
}

std::optional<ChatMessageKind> MessageKinds::fromName(const QString &name)
{
    for (const auto &[k, text] : kNames)
        if (name == QLatin1String(text))
            return k;
    return std::nullopt;
}

bool MessageKinds::isError(ChatMessageKind kind)
{
    return kind == Kind::networkError || kind == Kind::timeoutError || kind == Kind::serverError ||
           kind == Kind::otherError;
}

// Lack of credits becomes a credit notice, which isError does not count as an error. Every failure
// kind not listed becomes otherError.
ChatMessageKind MessageKinds::ofFailure(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Timeout:
        return Kind::timeoutError;
    case ErrorKind::Unreachable:
    case ErrorKind::Connection:
    case ErrorKind::Network:
    case ErrorKind::NotSent:
        return Kind::networkError;
    case ErrorKind::Server:
    case ErrorKind::NotFound:
        return Kind::serverError;
    case ErrorKind::InsufficientCredits:
        return Kind::creditNotice;
    default:
        return Kind::otherError;
    }
}

ChatMessageKind MessageKinds::derive(const ChatMessage &m)
{
    // Order decides. A credit refusal is tested before the general error texts so it is not read
    // as serverError. The loading line is found even after sending ended. Only still-sending
    // messages are then split by id prefix and, failing that, by waiting text.
    if (m.type == MessageType::user || m.isProductRecommendation)
        return Kind::normal;
    // The refused answer (an error) and the local balance check's notice (a system message).
    if ((m.isError || m.type == MessageType::system) && CreditRules::isRefusalText(m.content))
        return Kind::creditNotice;
    if (m.isError)
        return errorOfText(m.content);
    if (containsAny(m.content, {u"AI分析已完成", u"正在加载结果"}))
        return Kind::loadingStatus;
    if (!m.isSending)
        return Kind::normal;
    if (idStartsWith(m, {"bazi_analysis_result_", "bazi_result_"}))
        return Kind::analysisWaiting;
    if (idStartsWith(m, {"ai_", "retry_"}))
        return Kind::questionPending;
    return readsAsWaiting(m.content) ? Kind::analysisWaiting : Kind::analysisPending;
}
