#pragma once

#include "l10n/app_localizations.h"
#include "models/bazi_result.h"
#include "models/chat/message_kind.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QObject;

// Runs one question from submit to answer and reports its course through three
// callbacks: progress (a status text while the answer is pending), completion (a
// text to show as the answer) and error (a failure text). Keeps no state between
// questions; several may run at once.
//
// Every call, wait and timer of a question belongs to `owner` (the answer bubble's
// handler or page): once the owner is destroyed no callback is called again and the
// flow ends with OwnerGone. A null owner binds nothing.
class DivinationHandler
{
public:
    using Report = std::function<void(const QString &)>;
    // A failure: its text and the kind of bubble it makes (a credit notice, an error).
    using ErrorReport = std::function<void(const QString &, ChatMessageKind)>;

    static DivinationHandler &instance();

    // Each failure ends with exactly one error report, except after the overall time
    // limit, which has already reported; an answer arriving after the limit still
    // comes through the completion callback.
    QCoro::Task<> handleUserMessage(QString question, QString languageCode, QString token, BaziResult chart,
                                    ErrorReport onError, Report onComplete, Report onProgress, QObject *owner);

    // The UI language of the shown screens; none while no screen is shown.
    static std::optional<UiLanguage> _getLocalizations();

    // Announces that an answer was charged (SessionEvents::creditsChanged); the session
    // holder refreshes the balance, and its failures are only logged.
    static void _refreshUserIntegralAfterDivination();

private:
    DivinationHandler() = default;

    // The thinking text, allowed questionThinkingLimit; a timeout failure after that.
    static QCoro::Task<QString> thinkingWithin(QString question, QString languageCode, BaziResult chart,
                                               QObject *owner);
};
