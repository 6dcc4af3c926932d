#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

class SecurityClock;

// Slows down password guessing. Failed logins are counted per account (its
// e-mail, registered or not) and per client address; from a threshold on,
// each failure locks that key for a time that doubles with every further
// failure, up to a ceiling. While a key is locked, logins are refused without
// looking at the password. A success clears the account's count; counts are
// forgotten after a quiet spell. An address may also have only a few checks
// running at once, so that a burst of parallel guesses cannot slip in before
// the first of them has failed.
class LoginThrottle
{
public:
    struct Rules
    {
        int accountFailures = 5;               // failures of one account before its first lock
        int addressFailures = 20;              // of one address, which several people may share
        qint64 firstDelayMs = 1000;            // the first lock; each further failure doubles it
        qint64 maxDelayMs = 5 * 60 * 1000;     // the longest lock
        qint64 forgetAfterMs = 15 * 60 * 1000; // a count with no failure for this long starts over
        int maxChecksPerAddress = 8;           // checks running at once from one address
    };

    explicit LoginThrottle(const SecurityClock &clock);
    LoginThrottle(const SecurityClock &clock, const Rules &rules);

    // How long a login of `email` from `address` must still wait; 0: it may go ahead.
    qint64 waitMs(const QString &email, const QHostAddress &address) const;

    // A password check of a login from `address` starts; each is ended by
    // failed() or succeeded().
    void checkStarted(const QHostAddress &address);
    void failed(const QString &email, const QHostAddress &address);
    void succeeded(const QString &email, const QHostAddress &address);

    void reset();

private:
    struct Count
    {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 lockedUntilMs = 0;
    };

    static QString addressKey(const QHostAddress &address);
    qint64 remaining(const QHash<QString, Count> &counts, const QString &key, qint64 now) const;
    void addFailure(QHash<QString, Count> &counts, const QString &key, int threshold, qint64 now);
    void checkEnded(const QHostAddress &address);
    void forgetQuiet(QHash<QString, Count> &counts, qint64 now);

    const SecurityClock &m_clock;
    Rules m_rules;
    QHash<QString, Count> m_accounts;
    QHash<QString, Count> m_addresses;
    QHash<QString, int> m_checks; // per address
};
