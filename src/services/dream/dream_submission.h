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
// A request is sent again only when it found no server; after a reply lost on the way
// the user is asked to check the balance instead.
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

    // Each request is sent at most this often, and again only when it found no server.
    static constexpr int maxAttempts = 2;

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
    // It may have reached the server (and been charged) but no complete answer came back.
    void answerLost();

private:
    QCoro::Task<QJsonObject> requestChart();
    QCoro::Task<QString> submitDream(QJsonObject chart);
    // Logs and says yes when a failed attempt is to be sent once more.
    static bool sendAgain(const std::exception &error, int attempt);

    Request m_request;
};
