#pragma once

#include <QtGlobal>

// How long the long-running work takes, in business-clock milliseconds, and
// how many of the next tasks fail (for tests). Durations are fixed per task
// when it is submitted.
struct ProcessingTimes
{
    qint64 chartAnalysisMs = 12000; // "/ai/submit" of a chart
    qint64 questionMs = 8000;       // "/ai/submit" of a question
    qint64 recommendationMs = 6000; // products of a request answer 202 until then
    qint64 dreamMs = 15000;         // "/dream/analyze"
    int failNextAnalyses = 0;       // next AI tasks end as "failed"
    int failNextDreams = 0;         // next dream tasks end as "error"
};
