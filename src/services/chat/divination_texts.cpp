/*
 * Builds each text one question shows from the UI language it was given. With a language, tr3 or
 * the app's localizations choose the Chinese, Traditional Chinese or English wording; with none,
 * each text falls back to its own fixed English string. A failed submit's message is mapped here
 * from the submission service's fixed English texts to the localized one.
 */
#include "services/chat/divination_texts.h"

#include "l10n/tr3.h"
#include "services/chat/divination_submission_service.h"

namespace {

// The fallback is used only when no language was given; otherwise all three wordings go to tr3,
// which picks by the language itself.
QString pick(DivinationTexts::Language language, const char16_t *zh, const char16_t *zhHant, const char16_t *en,
             const char16_t *fallback)
{
    if (!language)
        return QString::fromUtf16(fallback);
    return tr3(*language, QString::fromUtf16(zh), QString::fromUtf16(zhHant), QString::fromUtf16(en));
}

} // namespace

QString DivinationTexts::noToken(Language language)
{
    return pick(language, u"登录", u"登錄", u"Login", u"Please login first");
}

QString DivinationTexts::submitting() { return QStringLiteral("Submitting request..."); }

QString DivinationTexts::aiThinking(Language language)
{
    return language ? appLocalizationsFor(*language).aiThinking() : QStringLiteral("AI is thinking...");
}

QString DivinationTexts::fetchingAnswer(Language language)
{
    return language ? appLocalizationsFor(*language).aiThinking()
                    : QStringLiteral("Retrieving final analysis results...");
}

QString DivinationTexts::stillProcessing(Language language, int seconds)
{
    if (language)
        return appLocalizationsFor(*language).stillProcessing(seconds);
    // Without a language the number is put in by text replacement, so 30 seconds reads "Still
    // processing your request... (30s)".
    return QStringLiteral("Still processing your request... ({seconds}s)")
        .replace(QStringLiteral("{seconds}"), QString::number(seconds));
}

QString DivinationTexts::longWait(Language language)
{
    // The English wording doubles as the fallback, so a flow with no screen gets the same
    // sentence.
    const char16_t *en =
        u"This request is taking longer than expected. Please wait while we continue processing...";
    return pick(language, u"【请求处理时间较长，我们正在继续处理，请耐心等待...】",
                u"【請求處理時間較長，我們正在繼續處理，請耐心等待...】", en, en);
}

QString DivinationTexts::resultReceived(Language language)
{
    return pick(language, u"结果已成功接收！", u"結果已成功接收！", u"Result received successfully!",
                u"Result received successfully!");
}

QString DivinationTexts::insufficientCredits(Language language)
{
    return pick(language, u"【您的积分不足，请每日签到获取免费积分】", u"【您的積分不足，請每日簽到獲取免費積分】",
                u"Insufficient credits, please sign in daily to get free credits",
                u"Your credits are insufficient, please sign in daily to get free credits");
}

QString DivinationTexts::requestFailed(Language language)
{
    return pick(language, u"【请求失败，请稍后再试】", u"【請求失敗，請稍後再試】", u"Request failed, please try again later",
                u"Request timed out, please try again later");
}

QString DivinationTexts::networkError(Language language)
{
    return pick(language, u"网络错误，请稍后重试", u"網絡錯誤，請稍後重試", u"Network error, please try again later",
                u"Network error, please try again later");
}

// Matching is by exact equality with the service's constants, so a server message that only
// resembles one of them is returned as received; with no language every message is returned
// unchanged.
QString DivinationTexts::submitFailure(Language language, const QString &message)
{
    if (!language)
        return message;
    if (message == DivinationSubmissionService::requestFailedMessage)
        return requestFailed(language);
    if (message == DivinationSubmissionService::networkErrorMessage)
        return networkError(language);
    return message;
}
