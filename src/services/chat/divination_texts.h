#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <optional>

// The texts one question shows, in the UI language taken when it started; none
// (no screen shown) gives each text's own fallback.
namespace DivinationTexts {

using Language = std::optional<UiLanguage>;

QString noToken(Language language);
QString submitting();
QString aiThinking(Language language);
QString fetchingAnswer(Language language);
QString stillProcessing(Language language, int seconds);
QString longWait(Language language);
QString resultReceived(Language language);
QString insufficientCredits(Language language);
QString requestFailed(Language language);
QString networkError(Language language);
// A failed submit's message in the UI language when it is one of the submission
// service's own texts; any other message (the server's) unchanged.
QString submitFailure(Language language, const QString &message);

} // namespace DivinationTexts
