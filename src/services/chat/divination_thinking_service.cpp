/*
 * Turns a question and its chart into a prompt from the template of the locale's language and
 * sends it to the chat-completion service, returning the generated text. Failures other than
 * OwnerGone are logged and replaced by the fixed apology.
 */
#include "services/chat/divination_thinking_service.h"

#include "config/divination_prompts.h"
#include "l10n/app_localizations.h"
#include "services/chat/spark_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"

DivinationThinkingService &DivinationThinkingService::instance()
{
    static DivinationThinkingService service;
    return service;
}

// Only Chinese is told apart by region: "zh_Hant" gives "zh_Hant", a Chinese locale with any other
// region gives "zh", and "en_US" or any other language gives "en".
QString DivinationThinkingService::templateKey(const QString &locale)
{
    const AppLocale parsed = AppLocale::fromString(locale);
    if (parsed.languageCode == QLatin1String("zh"))
        return parsed.region == QLatin1String("Hant") ? QStringLiteral("zh_Hant") : QStringLiteral("zh");
    return QStringLiteral("en");
}

QString DivinationThinkingService::prompt(const QString &question, const QString &locale, const BaziResult &chart)
{
    // The question goes in first: a chart value that happens to read "{question}" stays as written.
    return DivinationPrompts::fillTemplate(DivinationPrompts::thinkingTemplate(templateKey(locale)),
                                           {{QStringLiteral("question"), question},
                                            {QStringLiteral("bazi_info"), DivinationPrompts::baziInfo(chart)}});
}

QCoro::Task<QString> DivinationThinkingService::generateThinkingProcess(QString question, QString locale,
                                                                        BaziResult chart, QObject *owner)
{
    // OwnerGone is rethrown ahead of the general handlers so an owner's destruction still ends the
    // awaiting flow instead of turning into the apology.
    try {
        const QString text = prompt(question, locale, chart);
        co_return co_await SparkService::instance().sendMessage(text, owner);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("生成大师推理思考过程时出错"), errorText(e));
    } catch (...) {
        AppLogger::error(QStringLiteral("生成大师推理思考过程时出错"), QStringLiteral("unknown error"));
    }
    co_return apology;
}
