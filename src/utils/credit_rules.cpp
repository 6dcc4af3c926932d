/*
 * Decides whether a reply or a text from the backend means a refusal for lack of credits. The
 * reply overload parses the body as a JSON envelope when it can. Otherwise it checks only a 403 on
 * charged endpoints and the decoded text. Both reply paths end in isRefusalText, which matches
 * fixed phrases in the lower-cased text after ruling out the outside service's refusal and
 * financial readings.
 */
#include "utils/credit_rules.h"

#include "utils/http_types.h"

#include <QJsonValue>
#include <cstdlib>
#include <initializer_list>

namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    // A case-sensitive substring search, so callers pass lower-cased text.
    for (const char16_t *word : words)
        if (text.contains(QString::fromUtf16(word)))
            return true;
    return false;
}

// How the backend and the app's own notices say it, lower-cased.
bool saysCreditsAreShort(const QString &lower)
{
    if (containsAny(lower, {u"积分不足", u"積分不足", u"insufficient credits", u"credits are insufficient",
                            u"credits 不足", u"insufficient_credits", u"errorinsufficientcredits"}))
        return true;
    // "balance ... not enough", the two close together.
    const qsizetype balance = lower.indexOf(QLatin1String("balance"));
    const qsizetype notEnough = lower.indexOf(QLatin1String("not enough"));
    // Only the first "balance" and the first "not enough" are compared, in either order. In "your
    // balance is not enough" they start at 5 and 16, which is 11 apart and counts.
    return balance >= 0 && notEnough >= 0 && std::abs(balance - notEnough) < 30;
}

// The chat-completion service's refusal of its own account: about that service, not
// about the user's credits with us.
bool isOutsideServiceRefusal(const QString &lower)
{
    return containsAny(lower, {u"insufficient account credits", u"账户积分不足", u"帳戶積分不足"});
}

} // namespace

bool CreditRules::isFinancialReading(const QString &text)
{
    const QString lower = text.toLower();
    if (!containsAny(lower, {u"financial", u"finance", u"财务", u"财运", u"財運", u"fortune", u"balance"}))
        return false;
    return lower.size() > 100 || containsAny(lower, {u"analysis", u"分析", u"report"}) ||
           (lower.contains(u':') && lower.contains(u'.')) || (lower.contains(u'：') && lower.contains(u'。'));
}

bool CreditRules::isRefusalText(const QString &text)
{
    if (text == marker)
        return true;
    const QString lower = text.toLower();
    // The outside service's phrase is checked first because its Chinese forms contain the credit
    // phrase itself, which saysCreditsAreShort would otherwise accept.
    if (lower.trimmed().isEmpty() || isOutsideServiceRefusal(lower))
        return false;
    return saysCreditsAreShort(lower) && !isFinancialReading(text);
}

bool CreditRules::isRefusal(int httpStatus, const QJsonObject &envelope, Endpoint endpoint)
{
    const QJsonValue errorType = envelope.value(QStringLiteral("error_type"));
    if (errorType.isString() && errorType.toString().toLower().contains(QLatin1String("insufficient_credits")))
        return true;
    if (endpoint == Endpoint::charged) {
        const QJsonValue code = envelope.value(QStringLiteral("code"));
        if (httpStatus == 403 || (code.isDouble() && code.toDouble() == 403))
            return true;
    }
    const QJsonValue message = envelope.value(QStringLiteral("message"));
    return message.isString() && isRefusalText(message.toString());
}

bool CreditRules::isRefusal(const HttpReply &reply, Endpoint endpoint)
{
    // When the body is a JSON object, the envelope alone decides; the raw text is read only for
    // other bodies.
    if (const std::optional<QJsonObject> envelope = reply.jsonObject())
        return isRefusal(reply.statusCode, *envelope, endpoint);
    if (endpoint == Endpoint::charged && reply.statusCode == 403)
        return true;
    return isRefusalText(reply.decodedText());
}
