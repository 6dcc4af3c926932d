/*
 * A single shared instance turns a chart into a prompt, using the template chosen for the chart's
 * language and filled with seven chart fields. It sends the prompt through SparkService and
 * returns the reply text. Send errors are logged and rethrown, so callers still see them.
 */
#include "services/chat/bazi_analysis_service.h"

#include "services/chat/spark_service.h"
#include "templates/bazi_prompt_templates.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"

BaziAnalysisService &BaziAnalysisService::instance()
{
    static BaziAnalysisService service;
    return service;
}

QString BaziAnalysisService::promptFor(const BaziResult &chart)
{
    const PromptValues values{
        {QStringLiteral("name"), chart.name},
        {QStringLiteral("gender"), chart.gender},
        {QStringLiteral("lunar_date"), chart.lunarDate},
        {QStringLiteral("solar_date"), chart.solarDate},
        {QStringLiteral("zodiac"), chart.zodiac},
        {QStringLiteral("eight_characters"), chart.eightCharacters},
        {QStringLiteral("wuxing"), chart.wuxing},
    };
    // The template depends only on chart.language; the fields are passed as named values.
    return BaziPromptTemplates::fillTemplate(BaziPromptTemplates::forChartLanguage(chart.language), values);
}

QCoro::Task<QString> BaziAnalysisService::getBaziAnalysis(BaziResult chart, QObject *owner)
{
    try {
        co_return co_await SparkService::instance().sendMessage(promptFor(chart), owner);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取八字分析失败"), errorText(e));
        throw;
    }
}
