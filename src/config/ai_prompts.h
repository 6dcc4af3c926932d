#pragma once

#include <QString>

// The reply to a question that is not accepted, in the asker's language.
class AiPrompts
{
public:
    // By the normalised code: "zh", "zh_Hant", anything else English.
    static QString getNotRelevantResponse(const QString &languageCode);
    // "zh_CN"/"zh-CN" -> "zh"; "zh_TW"/"zh-TW"/"zh_HK"/"zh-HK" -> "zh_Hant"; others unchanged.
    static QString _normalizeLanguageCode(const QString &languageCode);
};
