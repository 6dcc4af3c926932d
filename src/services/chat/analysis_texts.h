#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <optional>

// The texts a chart analysis run writes into a conversation, in the language of the
// shown screens; while no screen is shown (the page closed mid-run), the English
// fallbacks.
namespace AnalysisTexts {

// The language of the shown screens; none while no root view is shown.
std::optional<UiLanguage> shownLanguage();

QString analysingText();
QString insufficientCreditsText();
// The fallback without a screen differs for a refused submit and an ended poll.
enum class Failure { Submit, Poll };
QString requestFailedText(Failure failure);
QString errorTitleText();
QString chartFetchFailureText();
// In place of the quick analysis when it could not be written; the paid one follows.
QString quickAnalysisUnavailableText();

// The waiting bubble's text of stage 1, 2 or 3 (any other stage: 1), in every language.
QString waitingText(int stage);

} // namespace AnalysisTexts
