#pragma once

#include <QString>

// Keeps a long financial analysis from being taken for a credit notice: both tests
// answer true when the text names a financial topic and is longer than 100 characters
// or looks like an analysis. The chat page and the question flow each have their own
// variant and must keep it: they differ on purpose.
namespace FinancialContent {

// The chat page's test (credit notices at start-up and on refresh): lower-cases the
// text, also knows "balance", and takes Chinese punctuation as an analysis mark.
bool _isFinancialContent(const QString &text);

// The question flow's test (credit refusals of an answer): case-sensitive, so a
// capitalised topic word does not count, and no "balance".
bool _isFinancialAnalysisContent(const QString &text);

} // namespace FinancialContent
