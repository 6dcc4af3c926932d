#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

struct HttpReply;

// Turns a backend reply (the JSON envelope) into its payload, or raises a
// GeneralError whose message is a language-neutral error key or a mapped server
// message. An expired session also clears the saved token and is announced through
// SessionEvents, for the shell to offer a new login.
class ApiResponseHandler
{
public:
    // The "data" object, or the whole envelope when "data" is not an object.
    // label names the operation in log lines only.
    static QJsonObject handleResponse(const HttpReply &reply, const QString &label);

    // Server message -> error key, exact and case-sensitive, in table order.
    static const QList<QPair<QString, QString>> &_errorMessages();
    // The key for message, or "message:" + message when the table has none.
    static QString _mapErrorMessage(const QString &message);

    // Ends the running session once (SessionEvents::claimExpiry): its work stops, the
    // saved token is cleared, then SessionEvents::sessionExpired is announced. Started
    // without waiting by handleResponse and by the client for every 401 to a request
    // made with the session; does nothing while no session runs.
    static QCoro::Task<> _handleTokenExpired(QString message);
};
