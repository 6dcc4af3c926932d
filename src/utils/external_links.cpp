/*
 * Lets through only absolute http or https addresses with a host, then opens each one with the
 * test opener if one is set, or with the platform's desktop services otherwise; a single static
 * opener serves every call.
 */
#include "utils/external_links.h"

#include <QDesktopServices>

namespace {
ExternalLinks::Opener &testOpener()
{
    static ExternalLinks::Opener opener;
    return opener;
}
} // namespace

std::optional<QUrl> ExternalLinks::allowed(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool ExternalLinks::open(const QString &address)
{
    const std::optional<QUrl> url = allowed(address);
    if (!url)
        return false;
    // An empty function tests false, so setting an empty opener brings back the platform path.
    if (testOpener())
        return testOpener()(*url);
    return QDesktopServices::openUrl(*url);
}

void ExternalLinks::setOpenerForTests(Opener opener) { testOpener() = std::move(opener); }
