#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// How the server is started. The signature suffix and the chat key are shared
// with the app and come from the same places, first hit wins: command-line
// option, LUMORA_* environment variable, then the [lumora] group of the
// settings file. They have no default.
struct ServerSettings
{
    static constexpr quint16 defaultPort = 8787;

    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 port = defaultPort; // 0 picks a free port
    QString dataDir;            // SQLite database and generated media
    QString signatureSuffix;    // appended to a timestamp before hashing
    QString chatApiKey;         // Bearer key of /v1/chat/completions
    QString settingsFile;       // where the shared values were looked up
    bool testHooks = false;     // --test-hooks: the fault-injection routes under /__test/

    // args: the program's arguments, argv[0] first. On failure returns none and
    // sets *error to a message for the person who started the server.
    static std::optional<ServerSettings> load(const QStringList &args, const QProcessEnvironment &env,
                                              QString *error);

    // <generic config>/lumora/lumora.ini, the same file the app reads.
    static QString defaultSettingsFile();
    // <generic data>/lumora-server
    static QString defaultDataDir();

    static QString usage();
};
