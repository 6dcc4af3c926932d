#pragma once

#include "l10n/app_localizations.h"

#include <QString>

// Whether a question is accepted. The backend judges relevance itself and receives
// every question, so the app accepts them all.
class MessageRelevanceService
{
public:
    static MessageRelevanceService &instance();

    bool isMessageRelevant(const QString &question) const;
    // The not-relevant reply for the locale's language code.
    QString getNotRelevantResponse(const AppLocale &locale) const;

private:
    MessageRelevanceService() = default;
};
