/*
 * Keeps, for each millisecond from now minus behind to now plus ahead, the first eight digest
 * bytes of that timestamp's signature, mapped to the timestamp. slide moves the window before
 * every lookup: it evicts old timestamps from the front of the queue and hashes only the new
 * milliseconds. contains then finds a candidate timestamp by prefix and confirms the full
 * signature.
 */
#include "auth/signature_window.h"

#include "core/random_token.h"

#include <QCryptographicHash>
#include <QtEndian>

SignatureWindow::SignatureWindow(const QByteArray &suffix, qint64 behindMs, qint64 aheadMs)
    : m_suffix(suffix), m_behindMs(behindMs), m_aheadMs(aheadMs)
{
}

QByteArray SignatureWindow::sign(const QByteArray &input, const QByteArray &suffix)
{
    return QCryptographicHash::hash(input + suffix, QCryptographicHash::Md5).toHex();
}

quint64 SignatureWindow::prefixOf(const QByteArray &digest)
{
    return qFromBigEndian<quint64>(digest.constData());
}

void SignatureWindow::slide(qint64 nowMs)
{
    const qint64 from = nowMs - m_behindMs;
    const qint64 to = nowMs + m_aheadMs;
    if (m_next < 0 || m_next < from || m_first > from) {
        // First use, a long pause or a clock step backwards: start over.
        m_order.clear();
        m_byPrefix.clear();
        m_first = from;
        m_next = from;
    }
    while (m_first < from && !m_order.empty()) {
        const quint64 prefix = m_order.front();
        m_order.pop_front();
        auto it = m_byPrefix.find(prefix);
        // A later timestamp with the same prefix may have overwritten this key, so the entry is
        // erased only while it still points at the timestamp that is leaving.
        if (it != m_byPrefix.end() && it.value() == m_first)
            m_byPrefix.erase(it);
        ++m_first;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (; m_next <= to; ++m_next) {
        md5.reset();
        md5.addData(QByteArray::number(m_next));
        md5.addData(m_suffix);
        const quint64 prefix = prefixOf(md5.result());
        m_order.push_back(prefix);
        m_byPrefix.insert(prefix, m_next);
    }
}

bool SignatureWindow::contains(const QByteArray &signatureHex, qint64 nowMs)
{
    if (signatureHex.size() != 32)
        return false;
    const QByteArray digest = QByteArray::fromHex(signatureHex);
    if (digest.size() != 16 || digest.toHex() != signatureHex)
        return false; // not lower-case hex
    slide(nowMs);
    const auto it = m_byPrefix.constFind(prefixOf(digest));
    if (it == m_byPrefix.constEnd())
        return false;
    // The map keys on only 8 of the 16 digest bytes, so the whole signature is recomputed for the
    // timestamp found and compared in full.
    return RandomToken::constantTimeEquals(sign(QByteArray::number(it.value()), m_suffix), signatureHex);
}
