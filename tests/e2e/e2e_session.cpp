/*
 * Runs lumora-server and the lumora app as child processes for end-to-end tests, each session with
 * its own home folder, a random signature suffix and a random chat key. startServer must succeed
 * before startApp, because the app's URLs are built from the server address read from its output.
 * Tests drive the app through call(), which sends one compact JSON command line over the
 * automation socket and reads one JSON reply line. click, type, route, property, screenshot and
 * the polling waits are all built on call(). The destructor stops the app before the server.
 */
#include "e2e_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <qt6keychain/keychain.h>

namespace {

// LUMORA_BIN_DIR overrides the folder that holds lumora and lumora-server; otherwise the test
// executable's own folder is used.
QString binDir() { return qEnvironmentVariable("LUMORA_BIN_DIR", QCoreApplication::applicationDirPath()); }

// Draws n characters uniformly from the 52 letters, or from 62 characters when digits are
// included.
QString randomLetters(int n, bool digits)
{
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                            (digits ? QStringLiteral("0123456789") : QString());
    QString out;
    for (int i = 0; i < n; ++i)
        out += letters.at(int(QRandomGenerator::global()->bounded(letters.size())));
    return out;
}

} // namespace

// The chat key is two 20-character alphanumeric halves joined by a colon, 41 characters in all.
// Both values are fresh for each session.
E2eSession::E2eSession()
    : m_suffix(randomLetters(12, false)),
      m_chatKey(randomLetters(20, true) + QLatin1Char(':') + randomLetters(20, true))
{
}

// The server gets 5 seconds to exit after terminate() before it is killed.
E2eSession::~E2eSession()
{
    stopApp();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

QProcessEnvironment E2eSession::baseEnvironment() const
{
    // Display, session bus and keyring come from the test script; everything the
    // programs write goes to this session's folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), m_suffix);
    env.insert(QStringLiteral("LUMORA_CHAT_API_KEY"), m_chatKey);
    // Removes any platform override from the caller's environment, so the programs start on the
    // display the test script provides.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Extra variables are applied last, so they override everything set above, HOME included.
    for (auto it = m_extraEnv.cbegin(); it != m_extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

// Starts a second lumora with this session's environment, and its output appears in this process's
// output. Returns its exit code, or -1 if it fails to start, runs past timeoutMs (in which case it
// is killed) or ends abnormally.
int E2eSession::runAnotherCopy(const QStringList &args, int timeoutMs)
{
    QProcess copy;
    copy.setProcessEnvironment(baseEnvironment());
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(binDir() + QStringLiteral("/lumora"), args);
    if (!copy.waitForStarted(10000))
        return -1;
    if (!copy.waitForFinished(timeoutMs)) {
        copy.kill();
        copy.waitForFinished(5000);
        return -1;
    }
    return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1;
}

// Port 0 lets the server choose its port. Output is read in 200 ms polls for up to 60 s and
// accumulated in m_serverOutput. The whole buffer is matched each time, so a line split across two
// reads still matches once it is complete. Returns false if the server exits or time runs out,
// logging what it printed.
bool E2eSession::startServer()
{
    m_server.setProcessEnvironment(baseEnvironment());
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(binDir() + QStringLiteral("/lumora-server"),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), m_serverData.path(),
                    QStringLiteral("--test-hooks")});
    static const QRegularExpression listening(QStringLiteral("^listening on (http://\\S+)$"),
                                              QRegularExpression::MultilineOption);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(200);
        m_serverOutput += m_server.readAll();
        const auto match = listening.match(QString::fromUtf8(m_serverOutput));
        if (match.hasMatch()) {
            m_serverUrl = QUrl(match.captured(1));
            return true;
        }
    }
    qWarning("server did not start:\n%s", m_serverOutput.constData());
    return false;
}

QString E2eSession::serverLog() const { return QString::fromUtf8(m_serverOutput); }

bool E2eSession::startApp(const QStringList &extraArgs)
{
    stopApp();
    // Stripping the trailing slash keeps root plus /api from containing a double slash.
    const QString root = m_serverUrl.toString(QUrl::StripTrailingSlash);
    const QString socket = m_home.filePath(QStringLiteral("automation.sock"));
    QStringList args{QStringLiteral("--automation"), socket,
                     QStringLiteral("--base-url"), root + QStringLiteral("/api"),
                     QStringLiteral("--media-url"), root,
                     QStringLiteral("--ip-echo-url"), root + QStringLiteral("/"),
                     QStringLiteral("--chat-endpoint"), root + QStringLiteral("/v1/chat/completions")};
    args << extraArgs;
    m_app.setProcessEnvironment(baseEnvironment());
    m_app.setProcessChannelMode(QProcess::ForwardedChannels);
    m_app.start(binDir() + QStringLiteral("/lumora"), args);
    if (!m_app.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        m_socket.connectToServer(socket);
        if (m_socket.waitForConnected(200))
            return true;
        // qWait keeps processing events between connection attempts.
        QTest::qWait(100);
    }
    return false;
}

void E2eSession::stopApp()
{
    if (m_app.state() == QProcess::NotRunning)
        return;
    // Asks the app to quit only while connected. Otherwise the app simply gets 10 s to exit before
    // it is killed.
    if (m_socket.state() == QLocalSocket::ConnectedState)
        call({{QStringLiteral("cmd"), QStringLiteral("quit")}});
    m_socket.disconnectFromServer();
    if (!m_app.waitForFinished(10000)) {
        m_app.kill();
        m_app.waitForFinished(5000);
    }
}

// Failures come back as objects with ok false instead of as errors, which lets callers chain
// value() calls. A reply line that is not valid JSON yields an empty object, whose ok reads as
// false.
QJsonObject E2eSession::call(const QJsonObject &command)
{
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not connected")}};
    m_socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QElapsedTimer t;
    t.start();
    while (!m_socket.canReadLine() && t.elapsed() < 10000)
        m_socket.waitForReadyRead(100);
    if (!m_socket.canReadLine())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no reply")}};
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

// Each poll is a full call(), which can block for up to 10 s on its own.
bool E2eSession::waitFor(const QString &objectName, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return call({{QStringLiteral("cmd"), QStringLiteral("exists")}, {QStringLiteral("objectName"), objectName}})
                .value(QStringLiteral("exists"))
                .toBool();
        },
        timeoutMs);
}

bool E2eSession::waitForRoute(const QString &route, int timeoutMs)
{
    // The route counts once the screen has finished sliding in: a stack that is
    // still in its transition takes no input.
    return QTest::qWaitFor(
        [&] {
            // Requires the route to match and the rootStack to report busy as false.
            return call({{QStringLiteral("cmd"), QStringLiteral("route")}}).value(QStringLiteral("route")).toString() ==
                       route &&
                   !property(QStringLiteral("rootStack"), QStringLiteral("busy")).toBool();
        },
        timeoutMs);
}

// Reads the api_token entry under the service "Lumora Ai" from the system keyring, blocking in a
// local event loop until the job finishes. Returns an empty string on any error, including a
// missing entry.
QString E2eSession::savedSessionToken()
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Lumora Ai"));
    // The job lives on the stack, so it must not delete itself once finished.
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("api_token"));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

bool E2eSession::waitForDialog(const QString &dialogName, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return call({{QStringLiteral("cmd"), QStringLiteral("popup")}, {QStringLiteral("objectName"), dialogName}})
                .value(QStringLiteral("opened"))
                .toBool();
        },
        timeoutMs);
}

bool E2eSession::waitForDialogClosed(const QString &dialogName, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            const QJsonObject popup =
                call({{QStringLiteral("cmd"), QStringLiteral("popup")}, {QStringLiteral("objectName"), dialogName}});
            // Requires ok to be true, so a failed lookup or a lost connection never counts as the
            // dialog being closed.
            return popup.value(QStringLiteral("ok")).toBool() && !popup.value(QStringLiteral("visible")).toBool();
        },
        timeoutMs);
}

bool E2eSession::click(const QString &objectName)
{
    return call({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("objectName"), objectName}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool E2eSession::logIn(const QString &email, const QString &password, bool remember)
{
    // The && chain stops at the first failing step. rememberMe is clicked only when remember is
    // true. Success means reaching /home within 30 s.
    return type(QStringLiteral("loginEmail"), email) && type(QStringLiteral("loginPassword"), password) &&
           (!remember || click(QStringLiteral("rememberMe"))) && click(QStringLiteral("loginButton")) &&
           waitForRoute(QStringLiteral("/home"), 30000);
}

bool E2eSession::type(const QString &objectName, const QString &text)
{
    return call({{QStringLiteral("cmd"), QStringLiteral("type")},
                 {QStringLiteral("objectName"), objectName},
                 {QStringLiteral("text"), text}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QString E2eSession::route()
{
    return call({{QStringLiteral("cmd"), QStringLiteral("route")}}).value(QStringLiteral("route")).toString();
}

QVariant E2eSession::property(const QString &objectName, const QString &name)
{
    return call({{QStringLiteral("cmd"), QStringLiteral("property")},
                 {QStringLiteral("objectName"), objectName},
                 {QStringLiteral("name"), name}})
        .value(QStringLiteral("value"))
        .toVariant();
}

// The path is returned whether or not the app's reply reports success.
QString E2eSession::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("LUMORA_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/e2e-") + name + QStringLiteral(".png");
    call({{QStringLiteral("cmd"), QStringLiteral("screenshot")}, {QStringLiteral("path"), path}});
    return path;
}

// Posts JSON to the given path on the server, replacing any path in the URL. Returns true only for
// HTTP 200; a network error leaves no status code and gives false.
bool E2eSession::serverHook(const QString &path, const QJsonObject &body)
{
    QNetworkAccessManager network;
    QUrl url = m_serverUrl;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Declared after network, so the reply is deleted before its manager.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}
