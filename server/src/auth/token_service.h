#pragma once

#include "auth/signature_window.h"

#include <QString>
#include <optional>

class Database;
class SecurityClock;

// API tokens (issued at the token endpoint in exchange for a signed timestamp),
// session tokens (issued at login) and request signatures. Tokens are random
// and stored only as SHA-256 digests. All expiry uses the security clock.
class TokenService
{
public:
    static constexpr qint64 apiTokenLifetimeMs = 60 * 60 * 1000;
    static constexpr qint64 sessionLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 timestampToleranceMs = 5 * 60 * 1000;

    enum class TokenRequest { Ok, BadTimestamp, Stale, BadSignature };

    struct Issued
    {
        QString token;
        qint64 expiresMs = 0;
    };

    TokenService(Database &db, const QByteArray &signatureSuffix, const SecurityClock &clock);

    TokenRequest checkTokenRequest(const QString &timestamp, const QString &signature) const;
    Issued issueApiToken();
    bool isApiToken(const QString &token) const;
    // The signature of a timestamp from the last two minutes (or the next 30 s).
    bool isRecentSignature(const QString &token);

    Issued issueSession(qint64 userId);
    std::optional<qint64> sessionUser(const QString &token) const;
    void revokeAllSessions(qint64 userId);

    QByteArray sign(const QByteArray &input) const;

private:
    Database &m_db;
    const SecurityClock &m_clock;
    QByteArray m_suffix;
    SignatureWindow m_recent;
};
