/*
 * Picks the fixed refusal text for a question that is not accepted, choosing among Simplified
 * Chinese, Traditional Chinese and English. The caller's language code is first folded into one of
 * the two Chinese keys or left unchanged, and any code that is not a Chinese key gets English.
 */
#include "config/ai_prompts.h"

// Both "_" and "-" spellings are accepted. Bare codes such as "zh" pass through unchanged, and so
// already match the Simplified branch.
QString AiPrompts::_normalizeLanguageCode(const QString &languageCode)
{
    if (languageCode == QLatin1String("zh_CN") || languageCode == QLatin1String("zh-CN"))
        return QStringLiteral("zh");
    for (const char *hant : {"zh_TW", "zh-TW", "zh_HK", "zh-HK"})
        if (languageCode == QLatin1String(hant))
            return QStringLiteral("zh_Hant");
    return languageCode;
}

// Example: "zh-HK" normalises to "zh_Hant" and gets the Traditional text; "fr" gets English.
QString AiPrompts::getNotRelevantResponse(const QString &languageCode)
{
    const QString code = _normalizeLanguageCode(languageCode);
    if (code == QLatin1String("zh"))
        return QStringLiteral("我是一个专注于周易和算命解答的AI助手。请向我咨询与周易、八字、紫微斗数、奇门遁甲、六爻、梅花易数等"
                              "中国传统命理学相关的问题，我会尽力为您解答。");
    if (code == QLatin1String("zh_Hant"))
        return QStringLiteral("我是一個專注於周易和算命解答的AI助手。請向我諮詢與周易、八字、紫微斗數、奇門遁甲、六爻、梅花易數等"
                              "中國傳統命理學相關的問題，我會盡力為您解答。");
    return QStringLiteral("I am an AI assistant focused on answering questions about Chinese divination and "
                          "fortune-telling. Please ask me questions related to I Ching (Zhou Yi), BaZi, Purple Star "
                          "Astrology, Qi Men Dun Jia, Six Lines Prediction, Plum Blossom Numerology, or other "
                          "traditional Chinese metaphysics, and I will do my best to assist you.");
}
