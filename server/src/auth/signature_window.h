#pragma once

#include <QByteArray>
#include <QHash>
#include <deque>

// Recognises the request signature of a recent timestamp. The app sends only
// the signature, lower-case hex MD5(timestamp in ms + suffix), so the server
// keeps the signatures of every millisecond of a sliding window and adds the
// new ones as time passes: each check costs only the milliseconds since the
// last one.
class SignatureWindow
{
public:
    SignatureWindow(const QByteArray &suffix, qint64 behindMs, qint64 aheadMs);

    bool contains(const QByteArray &signatureHex, qint64 nowMs);

    static QByteArray sign(const QByteArray &input, const QByteArray &suffix);

private:
    void slide(qint64 nowMs);
    static quint64 prefixOf(const QByteArray &digest);

    QByteArray m_suffix;
    qint64 m_behindMs;
    qint64 m_aheadMs;
    qint64 m_first = 0;          // oldest timestamp held
    qint64 m_next = -1;          // next timestamp to add
    std::deque<quint64> m_order; // prefixes from m_first on
    QHash<quint64, qint64> m_byPrefix;
};
