/*
 * Reads the backend addresses and the signing suffix from the settings of the current AppContext
 * and builds request URLs from the base address.
 */
#include "config/api_config.h"

#include "config/app_settings.h"
#include "utils/app_context.h"

namespace {
const AppSettings &settings()
{
    // The assertion only fires in debug builds; callers must install settings in the context
    // first.
    const AppSettings *s = AppContext::current().settings;
    Q_ASSERT_X(s, "ApiConfig", "no settings in the context");
    return *s;
}
} // namespace

QString ApiConfig::baseUrl()
{
    // Every trailing slash is stripped, so joining a path that starts with "/" never gives "//".
    QString url = settings().baseUrl.toString(QUrl::FullyEncoded);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString ApiConfig::signatureSuffix()
{
    return settings().signatureSuffix;
}

QUrl ApiConfig::ipEchoUrl()
{
    return settings().ipEchoUrl;
}

QUrl ApiConfig::endpoint(const QString &path)
{
    return QUrl(baseUrl() + path);
}

QUrl ApiConfig::getTokenEndpoint(const QString &timestamp, const QString &signature)
{
    return endpoint(QStringLiteral("/token/") + timestamp + QLatin1Char('/') + signature);
}
