#pragma once

#include "ai/chart_reading.h"
#include "l10n/language.h"

// The written interpretation of a dream (Markdown) against the dreamer's chart.
namespace DreamWriter {

QString interpret(const QString &dream, const ChartReading &chart, Lang lang);

} // namespace DreamWriter
