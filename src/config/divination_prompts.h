#pragma once

#include "templates/bazi_prompt_templates.h"

struct BaziResult;

// The thinking templates for questions, keyed "zh", "zh_Hant" and "en": like the chart
// templates they ask the chat-completion service for reasoning, never for answers.
// Placeholders: {bazi_info} {question}.
class DivinationPrompts
{
public:
    // The template of the key; English for a key without one.
    static const QString &thinkingTemplate(const QString &key);
    // The same filling rule as the chart templates.
    static QString fillTemplate(const QString &text, const PromptValues &values);
    // The chart block that fills {bazi_info}: English labels whatever the language.
    static QString baziInfo(const BaziResult &chart);
};
