/*
 * Drives one question through submission, a thinking step and result polling, reporting each stage
 * to the caller's callbacks. handleUserMessage first gets a request id from
 * DivinationSubmissionService, then awaits thinkingWithin, which races DivinationThinkingService
 * against a one-shot timer, then polls for the answer while QuestionTimers raise long-wait and
 * progress notices. A shared QuestionMarks records what the timers did, so the handler's own
 * failure reports are skipped once the overall limit has reported. Timers and waits are parented
 * to the owner, and the alive check throws OwnerGone before any report once the owner is
 * destroyed.
 */
#include "services/chat/divination_handler.h"

#include "l10n/ui_language_source.h"
#include "services/chat/divination_submission_service.h"
#include "services/chat/divination_texts.h"
#include "services/chat/divination_thinking_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/owned_call.h"
#include "utils/session_events.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

using namespace DivinationTexts;

namespace {

// The three timers of one question. They are children of the owner, so none fires
// after it is gone; the rest are stopped and released with this object.
class QuestionTimers
{
public:
    explicit QuestionTimers(QObject *owner) : m_owner(owner) {}
    // Runs when handleUserMessage's frame ends, on every return and exception path, so no timer of
    // a finished question keeps firing.
    ~QuestionTimers()
    {
        stopAll();
        // Later: a timer may be the one whose signal is being delivered.
        for (const QPointer<QTimer> &timer : {m_limit, m_longWait, m_progress})
            if (timer)
                timer->deleteLater();
    }
    // Not copyable, so two objects never stop and release the same timers.
    QuestionTimers(const QuestionTimers &) = delete;
    QuestionTimers &operator=(const QuestionTimers &) = delete;

    // One-shot: onLimit runs once after the scaled questionTimeLimit unless stopLimit or stopAll
    // comes first.
    void startLimit(std::function<void()> onLimit) { m_limit = start(Timing::questionTimeLimit, true, std::move(onLimit)); }
    void startPolling(std::function<void()> onLongWait, std::function<void()> onProgress)
    {
        // The long-wait notice fires once; the progress notice repeats until stopped.
        m_longWait = start(Timing::questionLongWait, true, std::move(onLongWait));
        m_progress = start(Timing::questionProgressInterval, false, std::move(onProgress));
    }
    void stopLimit() { stop(m_limit); }
    void stopAll()
    {
        stop(m_limit);
        stop(m_longWait);
        stop(m_progress);
    }

private:
    QTimer *start(Timing::Ms interval, bool once, std::function<void()> effect)
    {
        // With a null owner the timer has no parent and is released only by the destructor.
        auto *timer = new QTimer(m_owner);
        timer->setSingleShot(once);
        // The timer itself is the context object, so its effect is disconnected when the timer is
        // deleted.
        QObject::connect(timer, &QTimer::timeout, timer, std::move(effect));
        timer->start(Timing::scaledMs(interval));
        return timer;
    }
    static void stop(const QPointer<QTimer> &timer)
    {
        if (timer)
            timer->stop();
    }

    QObject *m_owner;
    // QPointer, so a timer already deleted along with its owner reads as null and stop and
    // deleteLater skip it.
    QPointer<QTimer> m_limit, m_longWait, m_progress;
};

// What the timers of one question have marked.
struct QuestionMarks
{
    // Set by the limit callback; from then on the handler sends no failure of its own and progress
    // notices stop.
    bool timedOut = false;
    // Set once the long-wait notice has fired; it decides whether the waiting notice is cleared
    // before the answer.
    bool longWait = false;
    // Each progress tick adds 30, so after three ticks stillProcessing receives 90.
    int elapsedSeconds = 0;
};

// The thinking text and the limit it races against; shared with the call, which may
// end after the question has stopped waiting for it.
struct ThinkingRace
{
    // Empty until the thinking call returns; still empty after the wait means the limit fired
    // first.
    std::optional<QString> text;
    QPointer<QTimer> limit;
};

// Runs detached through spawn; holding the race by shared_ptr keeps it valid after thinkingWithin
// has returned.
QCoro::Task<> thinkInto(std::shared_ptr<ThinkingRace> race, QString question, QString locale, BaziResult chart)
{
    // The call belongs to the limit timer: releasing the timer aborts a late call.
    const QString text = co_await DivinationThinkingService::instance().generateThinkingProcess(
        question, locale, chart, race->limit.data());
    // Written even when the wait has already ended at the limit; the text is then never read.
    race->text = text;
    if (race->limit)
        race->limit->start(0); // the wait ends now rather than at the limit
}

} // namespace

DivinationHandler &DivinationHandler::instance()
{
    static DivinationHandler handler;
    return handler;
}

std::optional<UiLanguage> DivinationHandler::_getLocalizations()
{
    // None when no AppContext is installed or its screen has no context;
    // _refreshUserIntegralAfterDivination also relies on this to skip.
    const ScreenLanguage *screen = AppContext::isInstalled() ? AppContext::current().screenLanguage : nullptr;
    if (!screen || !screen->hasContext())
        return std::nullopt;
    return screen->language();
}

QCoro::Task<> DivinationHandler::handleUserMessage(QString question, QString languageCode, QString token,
                                                   BaziResult chart, ErrorReport onError, Report onComplete,
                                                   Report onProgress, QObject *owner)
{
    using Kind = ChatMessageKind;
    // Read once, so every text of this question uses the language shown when it was asked.
    const Language language = _getLocalizations();
    const QPointer<QObject> ownerAlive(owner);
    // A null owner makes owned false, so alive never throws.
    const bool owned = owner != nullptr;
    // A report after the owner is gone would reach a bubble that no longer exists.
    const auto alive = [owned, ownerAlive] {
        if (owned && !ownerAlive)
            throw OwnerGone{};
    };
    const auto report = [alive](const Report &callback, const QString &text) {
        alive();
        if (callback)
            callback(text);
    };
    const auto fail = [alive, onError](const QString &text, Kind kind) {
        alive();
        if (onError)
            onError(text, kind);
    };

    // Without a token nothing is submitted and no timer starts.
    if (token.isEmpty()) {
        fail(noToken(language), Kind::otherError);
        co_return;
    }

    const auto marks = std::make_shared<QuestionMarks>();
    // Lives until this coroutine ends, so every return path stops and releases its timers.
    QuestionTimers timers(owner);
    DivinationSubmissionService &submission = DivinationSubmissionService::instance();
    try {
        report(onProgress, submitting());
        // Reports the time-out directly instead of through fail; being a child of owner, the timer
        // cannot fire after the owner is gone.
        timers.startLimit([marks, onError, language] {
            marks->timedOut = true;
            if (onError)
                onError(requestFailed(language), Kind::timeoutError);
        });

        const ApiResponse response =
            co_await submission.submitDivinationRequest(question, languageCode, token, chart, owner);
        if (!response.success || !response.data) {
            // Stopped before reporting, so the limit cannot add a second error to this failure.
            timers.stopLimit();
            AppLogger::error(QStringLiteral("获取requestId失败: ") + response.message);
            if (!marks->timedOut) {
                // The response message picks the bubble: the credits message gives a credit
                // notice, the network message a network error, anything else a server error.
                if (response.message == DivinationSubmissionService::insufficientCreditsMessage)
                    fail(insufficientCredits(language), Kind::creditNotice);
                else
                    fail(submitFailure(language, response.message),
                         response.message == DivinationSubmissionService::networkErrorMessage ? Kind::networkError
                                                                                              : Kind::serverError);
            }
            co_return;
        }
        const QString requestId = *response.data;
        report(onProgress, aiThinking(language));

        // Throws GeneralError of kind Timeout when the thinking limit passes; the catch below
        // turns it into a timeout error.
        const QString thinking = co_await thinkingWithin(question, languageCode, chart, owner);
        // The thinking text goes through onComplete, so on success completion is called twice:
        // thinking, then answer.
        report(onComplete, thinking);
        report(onProgress, fetchingAnswer(language));

        // After the time limit the failure stays shown; only an answer still replaces it.
        timers.startPolling(
            [marks, onProgress, language] {
                if (onProgress && !marks->timedOut)
                    onProgress(longWait(language));
                marks->longWait = true;
            },
            [marks, onProgress, language] {
                marks->elapsedSeconds += 30;
                if (onProgress && !marks->timedOut)
                    onProgress(stillProcessing(language, marks->elapsedSeconds));
            });
        // None on failure or exhausted attempts, CreditRules::marker on a credit refusal,
        // otherwise the answer text.
        const std::optional<QString> answer = co_await submission.pollDivinationResult(requestId, token, owner);
        timers.stopAll();

        if (!answer) {
            AppLogger::error(QStringLiteral("未能获取到有效的占卜结果"));
            if (!marks->timedOut)
                fail(requestFailed(language), Kind::serverError);
            co_return;
        }
        // The poll returns the marker as its text for a refusal, so an answer equal to it is read
        // as missing credits.
        if (*answer == CreditRules::marker) {
            if (!marks->timedOut)
                fail(insufficientCredits(language), Kind::creditNotice);
            co_return;
        }
        // Without a long wait the answer is reported at once; with one, an empty questionPending
        // report and two pauses around resultReceived come first.
        if (marks->longWait && !marks->timedOut) {
            // Clears the waiting notice (or the time-out report) before the answer.
            fail(QString(), Kind::questionPending);
            co_await Timing::delay(Timing::questionResultClear, owner);
            report(onProgress, resultReceived(language));
            co_await Timing::delay(Timing::questionResultReceived, owner);
        }
        report(onComplete, *answer);
        // Reached only after an answer was reported, so failed questions trigger no balance
        // refresh.
        _refreshUserIntegralAfterDivination();
    } catch (const OwnerGone &) {
        // Rethrown so it ends the task rather than being shown as a network error.
        throw;
    } catch (const std::exception &e) {
        timers.stopAll();
        // After the limit has reported, later failures stay silent.
        if (marks->timedOut)
            co_return;
        const QString text = errorText(e);
        AppLogger::error(QStringLiteral("处理占卜请求时发生异常"), text);
        // InsufficientCredits gives a credit notice, Timeout (such as from thinkingWithin) a
        // timeout error, every other kind a network error.
        if (errorKind(e) == ErrorKind::InsufficientCredits)
            fail(insufficientCredits(language), Kind::creditNotice);
        else if (errorKind(e) == ErrorKind::Timeout)
            fail(requestFailed(language), Kind::timeoutError);
        else
            fail(networkError(language), Kind::networkError);
    } catch (...) {
        timers.stopAll();
        // Anything not derived from std::exception is logged without detail and shown as a network
        // error.
        AppLogger::error(QStringLiteral("处理占卜请求时发生未捕获的异常"));
        fail(networkError(language), Kind::networkError);
    }
}

QCoro::Task<QString> DivinationHandler::thinkingWithin(QString question, QString languageCode, BaziResult chart,
                                                       QObject *owner)
{
    const auto race = std::make_shared<ThinkingRace>();
    // Parented to owner, so the owner's destruction also deletes it.
    const QPointer<QTimer> limit = new QTimer(owner);
    // Releases the limit on return and on throw; since the thinking call belongs to the limit, a
    // call still running is aborted with it.
    const auto release = qScopeGuard([limit] {
        if (limit)
            limit->deleteLater();
    });
    race->limit = limit;
    limit->setSingleShot(true);
    // The wait ends at this limit, or at once when thinkInto restarts the timer with 0.
    limit->start(Timing::scaledMs(Timing::questionThinkingLimit));
    // Resumes on the limit's timeout, bound to owner; the callback only stops the timer if it
    // still exists.
    OwnedWait wait(owner, limit.data(), &QTimer::timeout, [limit] {
        if (limit)
            limit->stop();
    });
    spawn(thinkInto(race, question, languageCode, chart), QStringLiteral("生成大师推理思考过程时出错"));
    co_await wait;
    // The limit fired before the text came: the call may still finish, but its text is dropped.
    if (!race->text) {
        AppLogger::error(QStringLiteral("生成思考过程超时"));
        throw GeneralError(QStringLiteral("生成思考过程超时"), ErrorKind::Timeout);
    }
    co_return QString(*race->text);
}

void DivinationHandler::_refreshUserIntegralAfterDivination()
{
    // A missing screen context stops the refresh, logged instead of emitted.
    if (!_getLocalizations()) {
        AppLogger::error(QStringLiteral("无法获取上下文以刷新用户积分"));
        return;
    }
    // The session's holder fetches the new balance; this layer only reports.
    Q_EMIT SessionEvents::instance().creditsChanged();
}
