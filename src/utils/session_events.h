#pragma once

#include <QObject>
#include <QString>

// What the backend client learns about the session, announced for the shell to act
// on: the layers below never open a dialog themselves.
class SessionEvents : public QObject
{
    Q_OBJECT
public:
    static SessionEvents &instance();

Q_SIGNALS:
    // The server no longer accepts the session token (HTTP 401); the saved token has
    // already been removed. message is the server's own text.
    void sessionExpired(const QString &message);
    // The server's balance moved (an answer charged, a failed task refunded): the
    // balance shown is out of date.
    void creditsChanged();

private:
    SessionEvents() = default;
};
