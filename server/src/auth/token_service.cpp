/*
 * Issues and checks API and session tokens against two database tables, keeping only a digest of
 * each token, and checks request signatures. Issuing first deletes the expired rows of that table,
 * then inserts the new digest with its expiry. A lookup hashes the presented token and accepts it
 * only while its expiry is still ahead of the security clock. A signed timestamp is checked either
 * on its own by checkTokenRequest or against the sliding window of recent signatures.
 */
#include "auth/token_service.h"

#include "core/database.h"
#include "core/random_token.h"
#include "core/security_clock.h"

#include <QRegularExpression>

namespace {

constexpr int kTokenBytes = 32;

} // namespace

TokenService::TokenService(Database &db, const QByteArray &signatureSuffix, const SecurityClock &clock)
    : m_db(db), m_clock(clock), m_suffix(signatureSuffix), m_recent(signatureSuffix, 2 * 60 * 1000, 30 * 1000)
{
}

QByteArray TokenService::sign(const QByteArray &input) const
{
    return SignatureWindow::sign(input, m_suffix);
}

TokenService::TokenRequest TokenService::checkTokenRequest(const QString &timestamp,
                                                           const QString &signature) const
{
    // At most 16 digits, so toLongLong below cannot overflow qint64.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,16}$"));
    if (!digits.match(timestamp).hasMatch())
        return TokenRequest::BadTimestamp;
    const qint64 ts = timestamp.toLongLong();
    // Example: with now at 1,000,000 and a timestamp of 600,000 the gap is 400,000 ms, over the
    // 300,000 ms tolerance, so the result is Stale. A timestamp ahead of the clock is judged the
    // same way.
    if (std::abs(m_clock.nowMs() - ts) > timestampToleranceMs)
        return TokenRequest::Stale;
    // The comparison is exact, so the signature must be lower-case hex, the form sign produces.
    if (!RandomToken::constantTimeEquals(sign(timestamp.toLatin1()), signature.toLatin1()))
        return TokenRequest::BadSignature;
    return TokenRequest::Ok;
}

TokenService::Issued TokenService::issueApiToken()
{
    const qint64 now = m_clock.nowMs();
    m_db.run(QStringLiteral("DELETE FROM api_tokens WHERE expires_ms <= ?"), {now});
    // The plain token goes only to the caller; the table keeps its digest.
    Issued issued{RandomToken::hex(kTokenBytes), now + apiTokenLifetimeMs};
    m_db.run(QStringLiteral("INSERT INTO api_tokens(token_hash, expires_ms) VALUES(?, ?)"),
             {RandomToken::digest(issued.token), issued.expiresMs});
    return issued;
}

bool TokenService::isApiToken(const QString &token) const
{
    if (token.isEmpty())
        return false;
    // The strict > rejects a token at the very millisecond the purge would delete it.
    QSqlQuery q = m_db.run(QStringLiteral("SELECT 1 FROM api_tokens WHERE token_hash = ? AND expires_ms > ?"),
                           {RandomToken::digest(token), m_clock.nowMs()});
    return q.next();
}

bool TokenService::isRecentSignature(const QString &token)
{
    return m_recent.contains(token.toLatin1(), m_clock.nowMs());
}

TokenService::Issued TokenService::issueSession(qint64 userId)
{
    const qint64 now = m_clock.nowMs();
    m_db.run(QStringLiteral("DELETE FROM sessions WHERE expires_ms <= ?"), {now});
    Issued issued{RandomToken::hex(kTokenBytes), now + sessionLifetimeMs};
    m_db.run(QStringLiteral("INSERT INTO sessions(token_hash, user_id, expires_ms) VALUES(?, ?, ?)"),
             {RandomToken::digest(issued.token), userId, issued.expiresMs});
    return issued;
}

std::optional<qint64> TokenService::sessionUser(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q =
        m_db.run(QStringLiteral("SELECT user_id FROM sessions WHERE token_hash = ? AND expires_ms > ?"),
                 {RandomToken::digest(token), m_clock.nowMs()});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

void TokenService::revokeAllSessions(qint64 userId)
{
    m_db.run(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {userId});
}
