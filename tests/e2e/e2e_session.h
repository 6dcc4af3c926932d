#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// A fresh local backend (own data folder, free port) and the real app binary with
// its own home folder, driven through the app's automation socket.
class E2eSession
{
public:
    E2eSession();
    ~E2eSession();

    bool startServer();
    // Starts (or restarts) the app on the same home folder, so saved state persists.
    bool startApp(const QStringList &extraArgs = {});
    void stopApp();

    // One automation command; the reply object ("ok" false with "error" on failure).
    QJsonObject call(const QJsonObject &command);
    bool waitFor(const QString &objectName, int timeoutMs = 15000);
    bool waitForRoute(const QString &route, int timeoutMs = 15000);
    // A dialog (a popup named by its objectName) has finished its opening transition
    // and takes input.
    bool waitForDialog(const QString &dialogName, int timeoutMs = 15000);
    // The dialog has finished closing: it no longer holds the input.
    bool waitForDialogClosed(const QString &dialogName, int timeoutMs = 15000);
    bool click(const QString &objectName);
    // Focuses the item and types text into it.
    bool type(const QString &objectName, const QString &text);
    // Fills the login page and waits until the home page is shown.
    bool logIn(const QString &email, const QString &password, bool remember);
    QString route();
    QVariant property(const QString &objectName, const QString &name);
    // Saves the window into the test output folder.
    QString screenshot(const QString &name);

    // The session token as the app saved it in the keyring (service "Lumora Ai"); empty
    // when none is saved.
    static QString savedSessionToken();

    // Posts a JSON command to one of the server's test hooks ("/__test/cut"); true on 200.
    bool serverHook(const QString &path, const QJsonObject &body);

    // An environment variable for every program started from now on.
    void setEnvironmentValue(const QString &name, const QString &value) { m_extraEnv.insert(name, value); }
    // Runs another copy of the app on the same home folder to its end; its exit code,
    // or -1 when it was still running after timeoutMs (it is then killed).
    int runAnotherCopy(const QStringList &args, int timeoutMs = 20000);

    QUrl serverUrl() const { return m_serverUrl; }
    QString homePath() const { return m_home.path(); }
    QString serverLog() const;

private:
    QProcessEnvironment baseEnvironment() const;

    QTemporaryDir m_home;
    QTemporaryDir m_serverData;
    QProcess m_server;
    QProcess m_app;
    QLocalSocket m_socket;
    QUrl m_serverUrl;
    QByteArray m_serverOutput;
    QString m_suffix;
    QString m_chatKey;
    QHash<QString, QString> m_extraEnv;
};
