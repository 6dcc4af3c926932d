#pragma once

#include "utils/text_cut.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

// One dream interpretation: polls the task the dream page started (with a simulated
// progress bar the server's own progress may overtake), or shows a stored record, or
// a finished task that is not saved yet. The task stays pending until it is saved.
// The poll gives up after maxFailedPolls failures in a row (no answer, an error answer,
// an answer it cannot read) or at once when the server refuses the session; Retry
// polls the same task again, which was paid for and is never submitted twice.
class DreamResultPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {"requestId", "dreamContent", "name", "gender", "birthDate"} and, for a finished
    // task not saved yet, "result"; or {"record": ...}.
    Q_PROPERTY(QVariantMap argument READ argument WRITE setArgument NOTIFY argumentChanged)
    Q_PROPERTY(QString name READ name NOTIFY argumentChanged)
    // The dream cut to 50 characters and "...".
    Q_PROPERTY(QString dreamPreview READ dreamPreview NOTIFY argumentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // In the UI language when the poll gave up; else the server's own words.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The poll gave up on its own: the task may still finish.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY errorMessageChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
public:
    explicit DreamResultPageState(QObject *parent = nullptr);

    // Progress added per minute of animation in each stage, and each stage's bound.
    static constexpr double stageSpeeds[5] = {0.5, 0.3, 0.2, 0.15, 0.1};
    static constexpr double stageLimits[5] = {0.3, 0.5, 0.7, 0.9, 0.99};
    static constexpr int stepDivisor = 60000 / 100;
    static constexpr int previewLength = 50;
    static constexpr int maxFailedPolls = 5;

    QVariantMap argument() const { return m_argument; }
    void setArgument(const QVariantMap &argument);
    QString requestId() const { return m_requestId; }
    QString name() const { return TextCut::name(m_name); }
    QString dreamPreview() const;
    bool loading() const { return m_loading; }
    QString errorMessage() const;
    bool canRetry() const { return m_gaveUp != GaveUp::No; }
    double progress() const { return m_progress; }
    bool hasResult() const { return m_result.has_value(); }
    std::optional<QJsonObject> result() const { return m_result; }
    QString resultText() const;
    bool saved() const { return m_saved; }
    bool progressRunning() const { return m_progressTimer.isActive(); }

    // Opens the page: a record is shown at once, a task is polled.
    Q_INVOKABLE void start();
    QCoro::Task<> _checkDreamStatus();
    void _startProgressAnimation();
    // One 100 ms step of the simulated progress.
    void _progressTick();
    void _saveDreamResult();

    Q_INVOKABLE void saveResult() { _saveDreamResult(); }
    // Polls the same task again after the poll gave up.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void showHistory();

Q_SIGNALS:
    void argumentChanged();
    void loadingChanged();
    void errorMessageChanged();
    void progressChanged();
    void resultChanged();
    void savedChanged();

private:
    enum class GaveUp { No, Failures, SessionRefused };

    void schedulePoll(std::chrono::milliseconds wait);
    // One more failure in a row: the next poll after wait, or the end of polling.
    void pollFailed(std::chrono::milliseconds wait);
    void giveUp(GaveUp why);
    QCoro::Task<> pollAfter(std::chrono::milliseconds wait, quint64 generation);
    void stopTimers();
    void setLoading(bool on);
    void setProgress(double value);
    void setError(const QString &message);
    void setResult(const QJsonObject &result);
    // The task has ended without an interpretation: nothing is left to fetch later.
    void dropPending(const QString &why);

    QVariantMap m_argument;
    QString m_requestId;
    QString m_dreamContent;
    QString m_name;
    QString m_gender;
    QString m_birthDate;
    bool m_fromRecord = false;
    // A finished task's interpretation handed over by the history.
    std::optional<QJsonObject> m_handedResult;

    bool m_loading = true;
    QString m_errorMessage;
    std::optional<QJsonObject> m_result;
    double m_progress = 0;
    QTimer m_progressTimer;
    // A scheduled poll runs only while its generation is current.
    quint64 m_pollGeneration = 0;
    int m_failedPolls = 0;
    GaveUp m_gaveUp = GaveUp::No;
    bool m_saved = false;
};
