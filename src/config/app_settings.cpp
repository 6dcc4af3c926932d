/*
 * Resolves the deployment settings and checks them before they are used. load() takes each value
 * from the first of four sources that has one: the command-line option, the environment variable,
 * the INI file, then a default pointing at the local port. validate() then checks the four
 * addresses in a fixed order and then the signature suffix, and returns the first problem as text
 * a user can read.
 */
#include "config/app_settings.h"

#include "utils/loggable_address.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Names one setting in each of its three sources, so that every lookup uses the same order.
struct Entry
{
    const char *option;  // --option
    const char *env;     // LUMORA_...
    const char *fileKey; // key in the settings file
};

constexpr Entry kBaseUrl{"base-url", "LUMORA_BASE_URL", "base_url"};
constexpr Entry kMediaRoot{"media-url", "LUMORA_MEDIA_URL", "media_url"};
constexpr Entry kIpEcho{"ip-echo-url", "LUMORA_IP_ECHO_URL", "ip_echo_url"};
constexpr Entry kChatEndpoint{"chat-endpoint", "LUMORA_CHAT_ENDPOINT", "chat_endpoint"};
constexpr Entry kChatKey{"chat-api-key", "LUMORA_CHAT_API_KEY", "chat_api_key"};
constexpr Entry kSuffix{"signature-suffix", "LUMORA_SIGNATURE_SUFFIX", "signature_suffix"};

} // namespace

std::optional<QString> AppSettings::optionValue(const QStringList &args, const QString &name)
{
    const QString flag = QStringLiteral("--") + name;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == flag && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(flag + QLatin1Char('=')))
            return args[i].mid(flag.size() + 1);
    }
    return std::nullopt;
}

QString AppSettings::defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/lumora/lumora.ini");
}

AppSettings AppSettings::load(const QStringList &args, const QProcessEnvironment &env)
{
    AppSettings s;
    // The file path itself is resolved from the option first, then the environment, then the
    // standard config location.
    s.settingsFile = optionValue(args, QStringLiteral("settings"))
                         .value_or(env.value(QStringLiteral("LUMORA_SETTINGS_FILE"), defaultSettingsFile()));
    QSettings file(s.settingsFile, QSettings::IniFormat);

    // An empty environment or file value counts as absent and falls through to the next source. An
    // option given as "--name=" still wins, even though it is empty.
    auto lookup = [&](const Entry &e, const QString &fallback) -> QString {
        if (auto v = optionValue(args, QString::fromLatin1(e.option)))
            return *v;
        const QString fromEnv = env.value(QString::fromLatin1(e.env));
        if (!fromEnv.isEmpty())
            return fromEnv;
        const QString fromFile = file.value(QStringLiteral("lumora/") + QString::fromLatin1(e.fileKey)).toString();
        if (!fromFile.isEmpty())
            return fromFile;
        return fallback;
    };

    const QString local = QStringLiteral("http://127.0.0.1:%1").arg(defaultLocalPort);
    s.baseUrl = QUrl(lookup(kBaseUrl, local + QStringLiteral("/api")));
    s.mediaRoot = QUrl(lookup(kMediaRoot, local));
    s.ipEchoUrl = QUrl(lookup(kIpEcho, local + QStringLiteral("/")));
    s.chatEndpoint = QUrl(lookup(kChatEndpoint, local + QStringLiteral("/v1/chat/completions")));
    // The key and the suffix default to empty; validate() rejects an empty suffix.
    s.chatApiKey = lookup(kChatKey, {});
    s.signatureSuffix = lookup(kSuffix, {});
    return s;
}

bool AppSettings::isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

std::optional<QString> AppSettings::checkAddress(const QUrl &url, const QString &name)
{
    // A URL that is invalid or has no host is rejected first. After that https passes, http passes
    // only to loopback, and any other scheme is rejected.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The %1 setting is not a valid address: \"%2\"")
            .arg(name, loggableAddress(url));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return std::nullopt;
        return QStringLiteral("The %1 setting uses plain http to %2; only https is allowed except to this "
                              "computer (127.0.0.1, ::1, localhost).")
            .arg(name, url.host());
    }
    return QStringLiteral("The %1 setting must be an https address: \"%2\"").arg(name, loggableAddress(url));
}

std::optional<QString> AppSettings::validate() const
{
    const std::pair<const QUrl *, const char *> urls[] = {
        {&baseUrl, "backend base URL"},
        {&mediaRoot, "media host"},
        {&ipEchoUrl, "IP-echo address"},
        {&chatEndpoint, "chat-completion endpoint"},
    };
    // The first failing address wins, so a single run reports at most one problem.
    for (const auto &[url, name] : urls) {
        if (auto problem = checkAddress(*url, QString::fromLatin1(name)))
            return problem;
    }
    if (auto problem = checkSignatureSuffix(signatureSuffix)) {
        // The suffix problem is extended with every place the value can be set. An empty
        // settingsFile falls back to a generic phrase.
        return *problem +
               QStringLiteral(" It is looked up in --signature-suffix, LUMORA_SIGNATURE_SUFFIX and "
                              "signature_suffix in %1; the backend server must use the same value.")
                   .arg(settingsFile.isEmpty() ? QStringLiteral("the settings file") : settingsFile);
    }
    return std::nullopt;
}

std::optional<QString> AppSettings::checkSignatureSuffix(const QString &suffix)
{
    // Hashed after the timestamp as UTF-8 on both sides; only plain letters leave no
    // room for an encoding or white-space mismatch with the server.
    static const QRegularExpression letters(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{12}")));
    if (suffix.isEmpty())
        return QStringLiteral("The signature suffix setting is missing.");
    // The pattern is anchored, so the suffix must be exactly 12 letters. For example, "abc"
    // reports 3 characters, while "abcdefghijk1" reports 12 characters with the note that not all
    // of them are letters.
    if (!letters.match(suffix).hasMatch())
        // The value is a shared secret: its length is told, never the value.
        return QStringLiteral("The signature suffix setting must be exactly 12 ASCII letters (A-Z, a-z); "
                              "the value given has %1 characters%2.")
            .arg(suffix.size())
            .arg(suffix.size() == 12 ? QStringLiteral(", not all of them letters") : QString());
    return std::nullopt;
}
