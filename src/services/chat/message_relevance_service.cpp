/*
 * Accepts every question and looks up the not-relevant reply by the locale's language code only,
 * so regions of one language share it.
 */
#include "services/chat/message_relevance_service.h"

#include "config/ai_prompts.h"

MessageRelevanceService &MessageRelevanceService::instance()
{
    static MessageRelevanceService service;
    return service;
}

bool MessageRelevanceService::isMessageRelevant(const QString &) const { return true; }

QString MessageRelevanceService::getNotRelevantResponse(const AppLocale &locale) const
{
    return AiPrompts::getNotRelevantResponse(locale.languageCode);
}
