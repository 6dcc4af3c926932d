#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QObject;

// The birth data of one chart request, as "/bazi/analysis" takes it.
struct BaziRequest
{
    QString birthDate; // "1990-03-07"
    QString birthTime; // "08:05"
    QString city;      // the birthplace in China, "海外" elsewhere
    QString language;  // "zh", "zh-TW" or "en"
    QString name;
    std::optional<QString> phone;
    int sex = 1;   // 1 male, 0 female
    int world = 1; // 2 in China, 1 elsewhere

    // The body in its fixed key order; "phone" only when withPhone (the form leaves
    // an empty one out, the dream page always sends it).
    QByteArray body(bool withPhone) const;
};

// The chart request of the birth-data form: the saved session token alone
// ("X-API-TOKEN"), no "Authorization".
class BaziService
{
public:
    static BaziService &instance();

    // The reply's payload; every failure is logged ("八字排盘分析错误") and raised
    // (error keys such as "errorInsufficientCredits" come from the envelope). The call
    // belongs to `owner` when given: it is aborted, with OwnerGone, when the owner goes.
    QCoro::Task<QJsonObject> analyzeBazi(QString token, BaziRequest request, QObject *owner = nullptr);

private:
    BaziService() = default;
};
