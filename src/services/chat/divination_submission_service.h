#pragma once

#include "models/api_response.h"
#include "models/bazi_result.h"
#include "utils/timing.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QObject;

// Submits a question about a chart to the backend and polls for its answer.
// Several questions may run at once; nothing one of them decides is read from state
// another one can overwrite. Calls and waits given an owner belong to it: when the
// owner is destroyed first they stop and OwnerGone ends the awaiting flow.
class DivinationSubmissionService
{
public:
    static DivinationSubmissionService &instance();

    // The messages of a failed submit.
    static inline const QString insufficientCreditsMessage =
        QStringLiteral("Insufficient credits, please sign in daily to get free credits");
    static inline const QString requestFailedMessage = QStringLiteral("Request failed, please try again later");
    static inline const QString networkErrorMessage = QStringLiteral("Network error, please try again later");

    static constexpr int pollAttempts = 180;
    // Failed status requests in a row after which the pause lengthens.
    static constexpr int errorsBeforeBackoff = 5;

    // Success with the request id as data, or failure with one of the messages above.
    QCoro::Task<ApiResponse> submitDivinationRequest(QString question, QString language, QString token,
                                                     BaziResult chart, QObject *owner = nullptr);

    // The answer text, CreditRules::marker, or none (failed, or no answer after
    // pollAttempts status requests).
    QCoro::Task<std::optional<QString>> pollDivinationResult(QString requestId, QString token,
                                                             QObject *owner = nullptr);

    // One submit's outcome, decided from its own reply, never from another question's.
    struct Submitted
    {
        std::optional<QString> requestId;
        // The backend refused it for lack of credits.
        bool refused = false;
    };
    QCoro::Task<Submitted> _requestDivination(QString question, QString language, QString token, BaziResult chart,
                                              QObject *owner);

    // The pause before the next status request; from errorsBeforeBackoff failures on
    // it is the long one and the count is halved.
    static Timing::Ms _pauseAfter(int &errorCount);

    // The submit body, members in the backend's order.
    static QByteArray submitBody(const QString &question, const QString &language, const BaziResult &chart);

    // The body of the latest submit of any question, for diagnostics only.
    const std::optional<QString> &lastResponseBody() const { return _lastResponseBody; }

private:
    DivinationSubmissionService() = default;

    std::optional<QString> _lastResponseBody;
};
