/*
 * Masks addresses for logs. loggableAddress keeps only the scheme, host and port, then adds the
 * path with each segment of 32 or more hex digits replaced by "***". withLoggableAddress swaps
 * every spelling of the URL in a text for that form.
 */
#include "utils/loggable_address.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {
bool looksLikeSignature(const QString &segment)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32,}$"));
    return hex.match(segment).hasMatch();
}
} // namespace

QString loggableAddress(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    // Splitting "/a/b" gives "", "a", "b", so the join below restores the leading slash.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (QString &segment : segments) {
        if (looksLikeSignature(segment))
            segment = QStringLiteral("***");
    }
    QUrl out;
    out.setScheme(url.scheme());
    out.setHost(url.host());
    // An unset port is -1, which leaves the rebuilt address without one.
    out.setPort(url.port());
    // Without a host, only the masked path is returned.
    const QString head = url.host().isEmpty() ? QString() : out.toString(QUrl::FullyEncoded);
    return head + segments.join(QLatin1Char('/'));
}

QString withLoggableAddress(QString text, const QUrl &url)
{
    if (url.isEmpty())
        return text;
    const QString safe = loggableAddress(url);
    // Longest first, so a shorter spelling never leaves the tail of a longer one behind.
    QStringList spellings{url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                          QUrl::fromPercentEncoding(url.toEncoded())};
    spellings.removeDuplicates();
    std::sort(spellings.begin(), spellings.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &spelling : spellings) {
        if (!spelling.isEmpty())
            text.replace(spelling, safe);
    }
    return text;
}
