#pragma once

#include "ai/chart_reading.h"
#include "l10n/language.h"

// The written analysis of a chart (Markdown, several sections) and the
// answer to a question about it.
namespace AnalysisWriter {

QString chartAnalysis(const ChartReading &chart, Lang lang);
QString answer(const QString &question, const ChartReading &chart, Lang lang);

} // namespace AnalysisWriter
