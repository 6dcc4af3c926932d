#pragma once

#include "services/chart/bazi_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

// One dream submission: the chart, then the dream, then the task kept as pending as
// soon as its identifier is known. The dream is paid for, so the run belongs to the
// signed-in session (spawnDetached), not to the page: it ends and records the task
// even when the page has closed, and ends quietly at logout. The page only listens.
class DreamSubmission : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        BaziRequest chart;
        QString dream;
        QString name;
        QString gender;    // "男" or "女"
        QString birthDate; // year-month-day
        QString language;  // the request language code
    };

    explicit DreamSubmission(Request request, QObject *parent = nullptr);

    QCoro::Task<> run();

    // The chart's identifier in a chart reply; empty when it has none.
    static QString chartId(const QJsonObject &reply);
    // The task identifier in a dream reply; empty when it has none.
    static QString taskId(const QJsonObject &reply);

Q_SIGNALS:
    // The server works on the task; it is recorded as pending.
    void submitted(const QString &taskId);
    // Why it did not start, as the message bar shows it after "Error: ".
    void failed(const QString &message);

private:
    QCoro::Task<QString> submitDream(QJsonObject chart);

    Request m_request;
};
