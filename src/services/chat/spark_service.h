#pragma once

#include "utils/timing.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QObject;

// Client of the outside chat-completion service: one prompt in, one generated text
// out, no history and no streaming. Stateless; calls may overlap.
class SparkService
{
public:
    static SparkService &instance();

    static inline const QString modelName = QStringLiteral("lite");
    // The whole call, however slowly the answer arrives.
    static constexpr Timing::Ms requestLimit{30000};
    // Far above what 4096 tokens can take; a bigger reply is cut off as it arrives.
    static constexpr qint64 maxReplyBytes = 1024 * 1024;

    // The generated text. Fails with GeneralError whose message is one of the three
    // final texts. With an owner (a page) the request belongs to it: when the owner is
    // destroyed first the request is aborted and OwnerGone ends the awaiting flow.
    QCoro::Task<QString> sendMessage(QString prompt, QObject *owner = nullptr);

    // The request body, members in the service's documented order.
    static QByteArray requestBody(const QString &prompt);

    // More than 30 % of the text (in UTF-16 units) are code points that are neither
    // letters, digits, punctuation nor white space.
    static bool _containsGarbledText(const QString &text);
    // The reply's content read a second time through a JSON round trip.
    static QString _tryDifferentDecodings(const QJsonObject &reply);
    // A readable text for a failed reply's body.
    static QString _getReadableErrorMessage(const QByteArray &body);

private:
    SparkService() = default;
};
