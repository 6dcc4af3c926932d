#pragma once

#include "models/bazi_result.h"

#include <QCoro/QCoroTask>
#include <QString>

class QObject;

// The thinking text shown while the backend answers a question: a template of the
// question's language filled with the question and the chart, written out by the
// chat-completion service. Stateless; calls may overlap.
class DivinationThinkingService
{
public:
    static DivinationThinkingService &instance();

    static inline const QString apology = QStringLiteral(
        "I apologize, but I encountered some difficulties while contemplating this question. Please try again "
        "later or rephrase your question.");

    // "zh_Hant", "zh" or "en" for a locale ("zh", "zh_Hant", "en_US" ...).
    static QString templateKey(const QString &locale);
    // The filled prompt: "{question}" first, then "{bazi_info}".
    static QString prompt(const QString &question, const QString &locale, const BaziResult &chart);

    // The service's text, or the apology when it fails. With an owner the call belongs
    // to it: when the owner is destroyed first the call is aborted and OwnerGone ends
    // the awaiting flow.
    QCoro::Task<QString> generateThinkingProcess(QString question, QString locale, BaziResult chart,
                                                 QObject *owner = nullptr);

private:
    DivinationThinkingService() = default;
};
