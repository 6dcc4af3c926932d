#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Deployment values. Looked up, first hit wins: command-line option, LUMORA_*
// environment variable, the settings file, then defaults that point at the local
// backend on 127.0.0.1. Keys and the signature suffix have no default: the local
// backend's run script generates them into the settings file, and the app refuses to
// start without a well-formed suffix.
struct AppSettings
{
    QUrl baseUrl;          // backend server, path ends in /api
    QUrl mediaRoot;        // media host root (files and /api/ping)
    QUrl ipEchoUrl;        // GET returns the caller's public IP as text
    QUrl chatEndpoint;     // OpenAI-style /v1/chat/completions
    QString chatApiKey;    // Bearer key of the chat endpoint
    QString signatureSuffix; // appended to a timestamp before hashing
    QString settingsFile;  // where the file values came from (may not exist)

    static constexpr quint16 defaultLocalPort = 8787;

    // args: the program's arguments (argv[0] first). Unknown options are left alone.
    static AppSettings load(const QStringList &args,
                            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    // The value of "--name value" or "--name=value" among args (argv[0] first).
    static std::optional<QString> optionValue(const QStringList &args, const QString &name);

    // <config>/lumora/lumora.ini
    static QString defaultSettingsFile();

    // A user-readable reason the values cannot be used, naming the setting, or none:
    // the addresses, then the signature suffix.
    std::optional<QString> validate() const;
    // The suffix is 12 ASCII letters; otherwise the reason (without the value, a secret).
    static std::optional<QString> checkSignatureSuffix(const QString &suffix);

    // True for addresses that may use plain http: loopback only.
    static bool isLoopbackHost(const QString &host);
    // https anywhere; http only to loopback. Otherwise the reason, naming the setting.
    static std::optional<QString> checkAddress(const QUrl &url, const QString &name);
};
