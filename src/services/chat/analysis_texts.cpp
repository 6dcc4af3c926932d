/*
 * Supplies the texts an analysis run writes into a conversation. Each text goes through the local
 * pick helper, which asks shownLanguage for the screen language and passes the three translations
 * to tr3. When no language is known, pick returns the fourth, fallback string instead.
 * shownLanguage needs AppContext to be installed and its screen language to have a context.
 * waitingText is the exception: it returns fixed Chinese strings whatever the language.
 */
#include "services/chat/analysis_texts.h"

#include "l10n/tr3.h"
#include "l10n/ui_language_source.h"
#include "utils/app_context.h"

namespace {

QString pick(const char16_t *zh, const char16_t *zhHant, const char16_t *en, const char16_t *fallback)
{
    // With no language the fallback is returned as it is, so it need not equal the English
    // translation; requestFailedText relies on this to word a refused submit and an ended poll
    // differently.
    const std::optional<UiLanguage> language = AnalysisTexts::shownLanguage();
    if (!language)
        return QString::fromUtf16(fallback);
    return tr3(*language, QString::fromUtf16(zh), QString::fromUtf16(zhHant), QString::fromUtf16(en));
}

} // namespace

std::optional<UiLanguage> AnalysisTexts::shownLanguage()
{
    // current() is read only once isInstalled() holds, and a screen without context yields no
    // language, so callers get nullopt rather than a default.
    const ScreenLanguage *screen = AppContext::isInstalled() ? AppContext::current().screenLanguage : nullptr;
    if (!screen || !screen->hasContext())
        return std::nullopt;
    return screen->language();
}

QString AnalysisTexts::analysingText()
{
    return pick(u"正在分析您的八字信息...", u"正在分析您的八字信息...", u"Analyzing your BaZi information...",
                u"Analyzing...");
}

QString AnalysisTexts::insufficientCreditsText()
{
    return pick(u"【您的积分不足，请每日签到获取免费积分】", u"【您的積分不足，請每日簽到獲取免費積分】",
                u"Insufficient credits, please sign in daily to get free credits",
                u"Your credits are insufficient, please sign in daily to get free credits");
}

QString AnalysisTexts::requestFailedText(Failure failure)
{
    return pick(u"【请求失败，请稍后再试】", u"【請求失敗，請稍後再試】", u"Request failed, please try again later",
                failure == Failure::Submit ? u"Request failed, please try again later" : u"Failed to get analysis result");
}

QString AnalysisTexts::errorTitleText() { return pick(u"正在加载...", u"正在加載...", u"Loading...", u"Loading..."); }

QString AnalysisTexts::chartFetchFailureText()
{
    return pick(u"获取八字分析失败: ", u"獲取八字分析失敗: ", u"Failed to get BaZi analysis: ",
                u"Failed to get BaZi analysis: ");
}

QString AnalysisTexts::waitingText(int stage)
{
    // Only 2 and 3 have their own text; 1, 0, negative or larger stages all fall to the default.
    switch (stage) {
    case 2:
        return QStringLiteral("【AI 仍在深入分析...】\n\n【需要一点时间，请耐心等待...】");
    case 3:
        return QStringLiteral("【AI 处理复杂数据中...】\n\n【你的问题正在被详细分析，请稍等片刻...】");
    default:
        return QStringLiteral("【AI 正在思考...】\n\n【请等待 AI 思考...】");
    }
}

QString AnalysisTexts::quickAnalysisUnavailableText()
{
    return pick(u"思考过程暂时无法生成，完整分析正在进行中……", u"思考過程暫時無法生成，完整分析正在進行中……",
                u"The quick preview could not be written; the full analysis is on its way…",
                u"The quick preview could not be written; the full analysis is on its way…");
}
