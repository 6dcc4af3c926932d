/*
 * Makes random hex tokens, hashes them for storage and compares byte strings in time that depends
 * only on their length; e.g. hex(16) gives 32 characters and digest always gives 64.
 */
#include "core/random_token.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace RandomToken {

QString hex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(gen->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Unequal lengths return at once; equal lengths scan every byte, OR-ing the XOR of each pair.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace RandomToken
