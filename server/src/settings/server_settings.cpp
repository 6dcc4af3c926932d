/*
 * Turns the command line, environment and an INI settings file into a validated ServerSettings.
 * Arguments are first parsed into a name-to-value map. From that map, load checks the port and
 * listen address, fills the data dir and settings file path, and resolves the two shared values.
 * Each shared value is looked up by option, then environment variable, then file key, and an empty
 * value at any step passes to the next. Every failure returns no settings and writes a message
 * through error, which is dereferenced without a check and so must not be null.
 */
#include "settings/server_settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Options that need a value, given after "=" or as the next argument.
const QStringList kValueOptions{"port", "data-dir", "listen", "signature-suffix", "chat-api-key", "settings"};
// Options that take no value; being present means on.
const QStringList kFlagOptions{"test-hooks"};

struct ParsedArgs
{
    // Option name without the leading dashes mapped to its value; flags map to an empty string,
    // and a repeated option keeps its last value.
    QHash<QString, QString> values;
    QString error;
};

// "--name value", "--name=value" or a bare "--flag"; anything else is an error.
ParsedArgs parseArgs(const QStringList &args)
{
    ParsedArgs parsed;
    // Starts at 1 to skip the program name in args[0].
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.error = QStringLiteral("Unexpected argument \"%1\".").arg(arg);
            return parsed;
        }
        QString name = arg.mid(2);
        QString value;
        // Splits at the first "=", so "--listen=a=b" gives name "listen" and value "a=b".
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            if (kFlagOptions.contains(name)) {
                parsed.error = QStringLiteral("Option --%1 takes no value.").arg(name);
                return parsed;
            }
        } else if (kValueOptions.contains(name)) {
            if (i + 1 >= args.size()) {
                parsed.error = QStringLiteral("Option --%1 needs a value.").arg(name);
                return parsed;
            }
            value = args[++i];
        }
        // Checked after value handling, so "--foo" and "--foo=x" both report the unknown name; a
        // bare "--" gives an empty name and fails here.
        if (!kValueOptions.contains(name) && !kFlagOptions.contains(name)) {
            parsed.error = QStringLiteral("Unknown option --%1.").arg(name);
            return parsed;
        }
        parsed.values.insert(name, value);
    }
    return parsed;
}

} // namespace

QString ServerSettings::defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/lumora/lumora.ini");
}

QString ServerSettings::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lumora-server");
}

QString ServerSettings::usage()
{
    return QStringLiteral(
               "Usage: lumora-server [--port N] [--data-dir DIR] [--listen ADDR]\n"
               "                     [--signature-suffix TEXT] [--chat-api-key KEY] [--settings FILE]\n"
               "                     [--test-hooks]\n"
               "--test-hooks turns on the fault-injection routes under /__test/ (for tests only).\n"
               "The signature suffix and the chat key may also come from LUMORA_SIGNATURE_SUFFIX and\n"
               "LUMORA_CHAT_API_KEY, or from the [lumora] group (signature_suffix, chat_api_key) of the\n"
               "settings file (LUMORA_SETTINGS_FILE, default %1).")
        .arg(defaultSettingsFile());
}

std::optional<ServerSettings> ServerSettings::load(const QStringList &args, const QProcessEnvironment &env,
                                                   QString *error)
{
    const ParsedArgs parsed = parseArgs(args);
    if (!parsed.error.isEmpty()) {
        *error = parsed.error + QLatin1Char('\n') + usage();
        return std::nullopt;
    }
    const auto &opts = parsed.values;

    ServerSettings s;
    if (opts.contains(QStringLiteral("port"))) {
        bool ok = false;
        const uint port = opts.value(QStringLiteral("port")).toUInt(&ok);
        // Non-numbers fail toUInt; 0 passes and leaves the choice of port to the system.
        if (!ok || port > 65535) {
            *error = QStringLiteral("--port must be a number from 0 to 65535.");
            return std::nullopt;
        }
        s.port = quint16(port);
    }
    if (opts.contains(QStringLiteral("listen"))) {
        const QString text = opts.value(QStringLiteral("listen"));
        // "localhost" in any letter case maps to the IPv4 loopback; anything else must parse as a
        // literal address, since this QHostAddress constructor does no name lookup.
        const QHostAddress addr = text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                                      ? QHostAddress(QHostAddress::LocalHost)
                                      : QHostAddress(text);
        if (addr.isNull()) {
            *error = QStringLiteral("--listen must be an IP address, not \"%1\".").arg(text);
            return std::nullopt;
        }
        s.listenAddress = addr;
    }
    s.testHooks = opts.contains(QStringLiteral("test-hooks"));
    // An absent option takes the default, but an explicit "--data-dir=" stores an empty value and
    // is rejected next.
    s.dataDir = opts.value(QStringLiteral("data-dir"), defaultDataDir());
    if (s.dataDir.isEmpty()) {
        *error = QStringLiteral("--data-dir must not be empty.");
        return std::nullopt;
    }

    // Option first, then LUMORA_SETTINGS_FILE, then the default; an empty value at a step falls
    // through.
    s.settingsFile = opts.value(QStringLiteral("settings"));
    if (s.settingsFile.isEmpty())
        s.settingsFile = env.value(QStringLiteral("LUMORA_SETTINGS_FILE"));
    if (s.settingsFile.isEmpty())
        s.settingsFile = defaultSettingsFile();
    // A missing or unreadable file does not fail here; its lookups just return empty values.
    const QSettings file(s.settingsFile, QSettings::IniFormat);

    // Empty counts as unset at each step, so a blank option or variable cannot hide a value
    // further down.
    auto lookup = [&](const QString &option, const QString &envName, const QString &fileKey) {
        QString v = opts.value(option);
        if (v.isEmpty())
            v = env.value(envName);
        if (v.isEmpty())
            v = file.value(QStringLiteral("lumora/") + fileKey).toString();
        return v;
    };
    // Taken as given, as the app takes it: a stray blank would sign differently there.
    s.signatureSuffix = lookup(QStringLiteral("signature-suffix"), QStringLiteral("LUMORA_SIGNATURE_SUFFIX"),
                               QStringLiteral("signature_suffix"));
    // Only the chat key is trimmed.
    s.chatApiKey = lookup(QStringLiteral("chat-api-key"), QStringLiteral("LUMORA_CHAT_API_KEY"),
                          QStringLiteral("chat_api_key"))
                       .trimmed();

    // Both missing values are collected first so one message names all of them.
    QStringList missing;
    if (s.signatureSuffix.isEmpty())
        missing << QStringLiteral("the signature suffix (--signature-suffix, LUMORA_SIGNATURE_SUFFIX or "
                                  "signature_suffix)");
    if (s.chatApiKey.isEmpty())
        missing << QStringLiteral("the chat key (--chat-api-key, LUMORA_CHAT_API_KEY or chat_api_key)");
    if (!missing.isEmpty()) {
        *error = QStringLiteral("Missing %1. Settings file looked at: %2")
                     .arg(missing.join(QStringLiteral(" and ")), s.settingsFile);
        return std::nullopt;
    }
    // The same rule the app applies at its start: 12 ASCII letters. The value is a shared
    // secret, so only its length is told.
    static const QRegularExpression letters(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{12}")));
    // Anchored pattern: 11 or 13 letters, or any digit, fails; a 13-letter value is reported as
    // having 13 characters.
    if (!letters.match(s.signatureSuffix).hasMatch()) {
        *error = QStringLiteral("The signature suffix (--signature-suffix, LUMORA_SIGNATURE_SUFFIX or "
                                "signature_suffix) must be exactly 12 ASCII letters (A-Z, a-z); the value "
                                "given has %1 characters. Settings file looked at: %2")
                     .arg(s.signatureSuffix.size())
                     .arg(s.settingsFile);
        return std::nullopt;
    }
    return s;
}
