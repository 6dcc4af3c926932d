/*
 * Hashes passwords into a self-describing PBKDF2-HMAC-SHA256 string and checks a password against
 * such a string. hash draws a fresh salt, derives a key and writes rounds, salt hex and key hex
 * into one '$'-separated field. verify parses that field back, rejects anything malformed,
 * re-derives with the stored rounds and salt, and compares in constant time. verifyDummy only
 * spends the time of one derivation.
 */
#include "auth/password_hasher.h"

#include "core/random_token.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QStringList>

namespace PasswordHasher {

namespace {

// The derived key is always 32 bytes, which verify relies on when it checks the size of the stored
// key.
QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds,
                                              32);
}

} // namespace

QString hash(const QString &password, int rounds)
{
    const QByteArray salt = QByteArray::fromHex(RandomToken::hex(16).toLatin1());
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, rounds).toHex()));
}

bool verify(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1 || rounds > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    return RandomToken::constantTimeEquals(derive(password, salt, rounds), expected);
}

void verifyDummy(const QString &password)
{
    derive(password, QByteArrayLiteral("lumora-dummy-salt"), iterations);
}

} // namespace PasswordHasher
