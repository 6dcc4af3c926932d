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

    // A signed-in session has begun (login, registration, a remembered start): the
    // next refusal of its token ends it.
    void sessionStarted();
    // The session ended another way (logout, account deletion): later refusals of its
    // token, from requests still on their way, end nothing.
    void sessionEnded();
    // True once for the session that runs: the caller then ends it and announces
    // sessionExpired. Every later refusal, however many requests fail together, gets
    // false until the next sessionStarted().
    bool claimExpiry();
    bool sessionActive() const { return m_active; }
    // The server refused the last session and no other has started: calls that need a
    // session cannot work.
    bool sessionRefused() const { return m_refused; }
    // No session (tests start each case from here).
    void resetForTests() { m_active = m_refused = false; }

Q_SIGNALS:
    // The server no longer accepts the session token (HTTP 401); the saved token has
    // already been removed. message is the server's own text. Once per session.
    void sessionExpired(const QString &message);
    // The server's balance moved (an answer charged, a failed task refunded): the
    // balance shown is out of date.
    void creditsChanged();
    // The preferences store now shows another account's records: whatever holds
    // records in memory drops those of the account before.
    void accountChanged();

private:
    SessionEvents() = default;

    bool m_active = false;
    bool m_refused = false;
};
