#pragma once

#include "models/bazi_result.h"

#include <QCoro/QCoroTask>
#include <QString>

class QObject;

// The quick analysis of a chart: the chart template of its language, filled with the
// chart, answered by the chat-completion service.
class BaziAnalysisService
{
public:
    static BaziAnalysisService &instance();

    // The filled prompt: "zh" simplified, "zh-TW" traditional, anything else English.
    static QString promptFor(const BaziResult &chart);
    // Raises what the chat-completion client raises (logged here as "获取八字分析失败").
    QCoro::Task<QString> getBaziAnalysis(BaziResult chart, QObject *owner = nullptr);

private:
    BaziAnalysisService() = default;
};
