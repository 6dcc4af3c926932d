/*
 * Drives the dream result page in three modes chosen by setArgument and start. A saved record is
 * shown as stored, a handed-over pending result is shown unsaved, and otherwise a task id is
 * polled until the server finishes it. Each scheduled poll carries a generation number, and
 * stopTimers, retry and schedulePoll bump it, so stale waits end without polling. Meanwhile a
 * timer moves the progress bar through staged speeds, and server progress can push it ahead. A
 * completed result is kept with the pending task until _saveDreamResult stores it in the history
 * and removes the pending entry.
 */
#include "pages/dream/dream_result_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/locale_provider.h"
#include "services/api/api_service.h"
#include "services/dream/dream_history_service.h"
#include "services/dream/pending_dream_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/owned_call.h"
#include "utils/session_events.h"
#include "utils/spawn.h"
#include "utils/text_cut.h"
#include "utils/timing.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

namespace {

// Display text for a JSON value: strings as they are, objects as compact JSON, anything else
// through QVariant, so the number 3 becomes "3".
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

bool present(const QJsonObject &o, const QString &key)
{
    // A key counts as present only when it holds a value other than JSON null, so {"content":
    // null} falls through to partial_content.
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

// A server progress in percent: a number or a numeric text, else 0.
double percentOf(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // Surrounding spaces are trimmed, so " 45 " gives 45; "45%" does not parse and gives 0.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

} // namespace

DreamResultPageState::DreamResultPageState(QObject *parent) : QObject(parent)
{
    // std::max keeps the scaled tick from reaching 0, which would make the QTimer fire on every
    // event-loop pass.
    m_progressTimer.setInterval(std::max(1, Timing::scaledMs(Timing::dreamProgressTick)));
    connect(&m_progressTimer, &QTimer::timeout, this, &DreamResultPageState::_progressTick);
    if (LocaleProvider *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, [this] {
            // Only the give-up texts are translated on read; a server error keeps the text it
            // arrived with.
            if (m_gaveUp != GaveUp::No)
                Q_EMIT errorMessageChanged();
        });
}

QString DreamResultPageState::errorMessage() const
{
    // A give-up reason is shown instead of any stored server message.
    switch (m_gaveUp) {
    case GaveUp::Failures:
        return tr3(u"暂时无法获取解梦结果，请稍后重试", u"暫時無法獲取解夢結果，請稍後重試",
                   u"The interpretation could not be fetched for now; please try again later");
    case GaveUp::SessionRefused:
        // Falls back to an empty text when the classifier has no text for that key.
        return ErrorClassifier::keyText(QStringLiteral("errorTokenExpired")).value_or(QString());
    case GaveUp::No:
        break;
    }
    return TextCut::paragraph(m_errorMessage);
}

void DreamResultPageState::setArgument(const QVariantMap &argument)
{
    m_argument = argument;
    const QVariant record = argument.value(QStringLiteral("record"));
    // A "record" key means the page was opened from the history; otherwise the map itself carries
    // the task id and the form fields.
    m_fromRecord = record.isValid();
    const QVariantMap source = m_fromRecord ? record.toMap() : argument;
    m_requestId = m_fromRecord ? QString() : source.value(QStringLiteral("requestId")).toString();
    m_dreamContent = source.value(QStringLiteral("dreamContent")).toString();
    // Records keep the name under userName, while new submissions and pending items pass it as
    // name.
    m_name = source.value(m_fromRecord ? QStringLiteral("userName") : QStringLiteral("name")).toString();
    m_gender = source.value(QStringLiteral("gender")).toString();
    m_birthDate = source.value(QStringLiteral("birthDate")).toString();
    const QVariant handed = m_fromRecord ? QVariant() : argument.value(QStringLiteral("result"));
    // Only a map counts as a handed result, and a string is excluded even if it would convert.
    // Anything else leaves the task to be polled.
    m_handedResult = handed.isValid() && handed.canConvert<QVariantMap>() && handed.typeId() != QMetaType::QString
                         ? std::optional(QJsonObject::fromVariantMap(handed.toMap()))
                         : std::nullopt;
    Q_EMIT argumentChanged();
}

QString DreamResultPageState::dreamPreview() const
{
    return cutToCharacters(m_dreamContent, previewLength);
}

QString DreamResultPageState::resultText() const
{
    if (!m_result)
        return {};
    // Cut for the screen only: what is saved to the history is the whole text.
    if (present(*m_result, QStringLiteral("content")))
        return TextCut::longText(textOf(m_result->value(QStringLiteral("content"))));
    return TextCut::longText(textOf(m_result->value(QStringLiteral("partial_content"))));
}

void DreamResultPageState::start()
{
    if (m_fromRecord) {
        setLoading(false);
        setProgress(1);
        const QVariant stored = m_argument.value(QStringLiteral("record")).toMap().value(QStringLiteral("result"));
        // A stored map is used as it is, and a plain string is wrapped as content; any other shape
        // shows a fixed error text.
        if (stored.canConvert<QVariantMap>() && stored.typeId() != QMetaType::QString) {
            setResult(QJsonObject::fromVariantMap(stored.toMap()));
        } else if (stored.typeId() == QMetaType::QString) {
            setResult(QJsonObject{{QStringLiteral("content"), stored.toString()}});
        } else {
            AppLogger::error(QStringLiteral("解析历史记录数据失败"));
            setResult(QJsonObject{{QStringLiteral("content"), QStringLiteral("数据格式错误，无法显示内容")}});
        }
        // A record from the history is already stored, so it is marked saved and _saveDreamResult
        // will not store it twice.
        m_saved = true;
        Q_EMIT savedChanged();
        return;
    }
    if (m_handedResult) {
        // Fetched earlier and kept with the pending task: shown at once, not saved yet.
        setLoading(false);
        setProgress(1);
        setResult(*m_handedResult);
        return;
    }
    // The animation starts before the first poll, so the bar moves while the request is out.
    _startProgressAnimation();
    spawn(_checkDreamStatus(), QStringLiteral("dream status"));
}

void DreamResultPageState::schedulePoll(std::chrono::milliseconds wait)
{
    // Bumping the generation before spawning invalidates any wait already scheduled, so only the
    // newest poll goes on.
    spawn(pollAfter(wait, ++m_pollGeneration), QStringLiteral("dream status"));
}

QCoro::Task<> DreamResultPageState::pollAfter(std::chrono::milliseconds wait, quint64 generation)
{
    // The wait belongs to the page: closing it ends this task quietly.
    co_await Timing::delay(wait, this);
    // A stopTimers, retry or newer schedule changed the generation during the wait, so this poll
    // is stale.
    if (generation != m_pollGeneration)
        co_return;
    co_await _checkDreamStatus();
}

void DreamResultPageState::stopTimers()
{
    // Scheduled polls are cancelled by bumping the number they compare against, not by tracking
    // their tasks.
    ++m_pollGeneration;
    m_progressTimer.stop();
}

QCoro::Task<> DreamResultPageState::_checkDreamStatus()
{
    QPointer<DreamResultPageState> self(this);
    QJsonObject reply;
    try {
        // The self guard below covers the page being destroyed while the request was out.
        reply = co_await ApiService::instance().getDreamAnalysisById(m_requestId, this);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取解梦结果失败"), errorText(e));
        if (!self)
            co_return;
        // The session is over (the shell offers a new login): asking again cannot work.
        if (errorKind(e) == ErrorKind::Unauthorized)
            giveUp(GaveUp::SessionRefused);
        else
            pollFailed(Timing::dreamPollRetry);
        co_return;
    }
    if (!self)
        co_return;

    const QJsonValue status = reply.value(QStringLiteral("status"));
    // With status true the task's own status inside data decides what happens next.
    if (status == QJsonValue(true)) {
        const QJsonValue dataValue = reply.value(QStringLiteral("data"));
        if (!dataValue.isObject()) {
            // A reply without a data object is treated as a failed poll, not as an error.
            pollFailed(Timing::dreamPollInterval);
            co_return;
        }
        const QJsonObject data = dataValue.toObject();
        const QString taskStatus = data.value(QStringLiteral("status")).toString();
        if (taskStatus == QLatin1String("completed")) {
            stopTimers();
            setProgress(1);
            setResult(data);
            setLoading(false);
            // Kept with the pending task: leaving without saving does not lose it.
            PendingDreamService().setResult(m_requestId, data);
        } else if (taskStatus == QLatin1String("processing")) {
            // A processing reply resets the failure count, so only consecutive failures lead to
            // giving up.
            m_failedPolls = 0;
            if (data.contains(QStringLiteral("progress"))) {
                // The server reports a percentage: 40 becomes 0.4, and 150 is clamped to 1.
                const double server = std::clamp(percentOf(data.value(QStringLiteral("progress"))) / 100, 0.0, 1.0);
                // Only a value ahead of the animation is taken, so this branch never moves the bar
                // back.
                if (server > m_progress) {
                    setProgress(server);
                    m_progressTimer.stop();
                    // The animation resumes only below the last stage limit; at or past it, the
                    // bar waits for the server.
                    if (server < stageLimits[4])
                        _startProgressAnimation();
                }
            }
            schedulePoll(Timing::dreamPollInterval);
        } else if (taskStatus == QLatin1String("error") || taskStatus == QLatin1String("not_found")) {
            stopTimers();
            QString message;
            if (present(data, QStringLiteral("error")))
                message = textOf(data.value(QStringLiteral("error")));
            else if (present(reply, QStringLiteral("message")))
                message = textOf(reply.value(QStringLiteral("message")));
            else
                message = QStringLiteral("解梦失败，请稍后重试");
            setError(message);
            setLoading(false);
            // The task will not finish, so its pending entry is removed and the history stops
            // asking for it.
            dropPending(taskStatus);
            // A task that failed may have been refunded.
            Q_EMIT SessionEvents::instance().creditsChanged();
        } else {
            // A status it does not know (or a number) tells nothing: a failed poll.
            pollFailed(Timing::dreamPollInterval);
        }
        co_return;
    }
    // With status false the server refused the request, so the page shows the error and stops
    // polling.
    if (status == QJsonValue(false)) {
        stopTimers();
        setError(present(reply, QStringLiteral("message")) ? textOf(reply.value(QStringLiteral("message")))
                                                           : QStringLiteral("无法获取解梦分析结果"));
        setLoading(false);
        dropPending(QStringLiteral("status false"));
        co_return;
    }
    // A missing status, or one that is not a boolean, counts as a failed poll.
    pollFailed(Timing::dreamPollInterval);
}

void DreamResultPageState::pollFailed(std::chrono::milliseconds wait)
{
    // The count rises before the comparison, so with a limit of N the first N-1 consecutive
    // failures are retried and the Nth gives up.
    if (++m_failedPolls < maxFailedPolls) {
        schedulePoll(wait);
        return;
    }
    AppLogger::warning(QStringLiteral("解梦结果连续 %1 次获取失败，停止轮询: ").arg(m_failedPolls) + m_requestId);
    giveUp(GaveUp::Failures);
}

void DreamResultPageState::giveUp(GaveUp why)
{
    // The task stays pending: the history asks for it again later.
    stopTimers();
    m_gaveUp = why;
    Q_EMIT errorMessageChanged();
    setLoading(false);
}

void DreamResultPageState::retry()
{
    // Only a page that gave up can retry; a result or a server error stays as it is.
    if (m_gaveUp == GaveUp::No)
        return;
    m_gaveUp = GaveUp::No;
    m_failedPolls = 0;
    Q_EMIT errorMessageChanged();
    setLoading(true);
    // Same bound as in _checkDreamStatus: the animation restarts only below the last stage limit.
    if (m_progress < stageLimits[4])
        _startProgressAnimation();
    // Any poll still scheduled is dropped: one poll runs at a time.
    ++m_pollGeneration;
    spawn(_checkDreamStatus(), QStringLiteral("dream status"));
}

void DreamResultPageState::_startProgressAnimation()
{
    // Stopping first makes start() count the interval from now.
    m_progressTimer.stop();
    m_progressTimer.start();
}

void DreamResultPageState::_progressTick()
{
    if (m_progress >= 1) {
        m_progressTimer.stop();
        return;
    }
    // The stage is the first of the first four limits still above the progress. Progress between
    // stageLimits[1] and stageLimits[2] uses stage 2's speed, and past all four it uses stage 4.
    int stage = 4;
    for (int i = 0; i < 4; ++i) {
        if (m_progress < stageLimits[i]) {
            stage = i;
            break;
        }
    }
    // Each tick adds the stage's speed divided by stepDivisor. The animation holds at
    // stageLimits[4] until server progress or a completed result moves the bar.
    setProgress(std::clamp(m_progress + stageSpeeds[stage] / stepDivisor, 0.0, stageLimits[4]));
}

void DreamResultPageState::_saveDreamResult()
{
    // There is nothing to save without a result, and a second save is ignored.
    if (!m_result || m_saved)
        return;
    Navigator *nav = &AppContext::nav();
    const int shown = int(Timing::dreamSavedMessage.count());
    try {
        const QDateTime now = AppContext::now();
        // The record id is the save time in milliseconds since the epoch.
        DreamRecord record{.id = QString::number(now.toMSecsSinceEpoch()),
                           .userName = m_name,
                           .dreamContent = m_dreamContent,
                           .result = *m_result,
                           .gender = m_gender,
                           .birthDate = m_birthDate,
                           .savedAt = now};
        // Raises when the record was not stored: the page says so and stays unsaved.
        DreamHistoryService().storeDreamRecord(record);
        // Records opened from the history have no request id. A new result's pending entry is
        // removed only after the record was stored.
        if (!m_requestId.isEmpty())
            PendingDreamService().remove(m_requestId);
        m_saved = true;
        Q_EMIT savedChanged();
        nav->showMessageBar(tr3(u"结果已保存", u"結果已保存", u"Result saved successfully"), MessageKind::Success,
                            shown);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存解梦结果失败"), errorText(e));
        // m_saved stays false on failure, so the user can try to save again.
        nav->showMessageBar(QStringLiteral("保存失败: ") + errorText(e), MessageKind::Error, shown);
    }
}

void DreamResultPageState::dropPending(const QString &why)
{
    // The log line is written only when an entry was actually removed.
    if (PendingDreamService().remove(m_requestId))
        AppLogger::info(QStringLiteral("解梦任务未完成，不再等待: ") + m_requestId + QStringLiteral(" (") + why + u')');
}

void DreamResultPageState::showHistory() { AppContext::nav().pushNamed(QStringLiteral("/dream-history")); }

void DreamResultPageState::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void DreamResultPageState::setProgress(double value)
{
    // An equal value emits nothing, so the timer ticks that stay held at the limit do not
    // re-announce progress.
    if (value == m_progress)
        return;
    m_progress = value;
    Q_EMIT progressChanged();
}

void DreamResultPageState::setError(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void DreamResultPageState::setResult(const QJsonObject &result)
{
    // Unlike the other setters this one always emits, even for an identical result.
    m_result = result;
    Q_EMIT resultChanged();
}
