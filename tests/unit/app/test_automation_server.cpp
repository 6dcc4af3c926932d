#include "main/automation_server.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool isSocket(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file nobody listens on, as a process that died leaves it.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// One command through the socket; the reply line, empty when none came.
QByteArray ask(const QString &name, const QByteArray &command)
{
    QLocalSocket client;
    client.connectToServer(name);
    if (!client.waitForConnected(2000))
        return {};
    client.write(command + '\n');
    if (!QTest::qWaitFor([&] { return client.canReadLine(); }, 5000))
        return {};
    return client.readLine().trimmed();
}

} // namespace

// The socket replaces only a socket no one listens on; whatever else is at its path stays.
class TestAutomationServer : public QObject
{
    Q_OBJECT

private slots:
    void claimsOnlyAStaleSocket_data()
    {
        QTest::addColumn<QString>("before"); // what is at the path
        QTest::addColumn<QString>("refusal"); // the warning; empty when the server listens
        QTest::newRow("nothing") << "nothing" << "";
        QTest::newRow("stale socket") << "stale" << "";
        QTest::newRow("live socket") << "live" << "already in use";
        QTest::newRow("regular file") << "file" << "a file is in its place";
        QTest::newRow("folder") << "folder" << "a folder is in its place";
        QTest::newRow("link to a stale socket") << "link" << "a symbolic link is in its place";
    }
    void claimsOnlyAStaleSocket()
    {
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("automation.sock");
        QLocalServer other;
        if (before == "stale") {
            QVERIFY(makeStaleSocket(path));
        } else if (before == "live") {
            QVERIFY(other.listen(path));
        } else if (before == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes");
        } else if (before == "folder") {
            QVERIFY(QDir().mkpath(path + "/inner"));
        } else if (before == "link") {
            QVERIFY(makeStaleSocket(dir.filePath("elsewhere.sock")));
            QVERIFY(QFile::link(dir.filePath("elsewhere.sock"), path));
        }

        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not listening on .*: " + refusal));
        QQuickWindow window;
        AutomationServer server(path, window);
        QCOMPARE(server.isListening(), refusal.isEmpty());

        if (refusal.isEmpty()) {
            QVERIFY(isSocket(path));
            QCOMPARE(ask(path, R"({"cmd":"route"})"), R"({"ok":true,"route":""})");
        } else if (before == "live") {
            QVERIFY(other.isListening() && isSocket(path));
            QSignalSpy connected(&other, &QLocalServer::newConnection);
            QLocalSocket client;
            client.connectToServer(path);
            QVERIFY(client.waitForConnected(2000));
            QTRY_COMPARE(connected.size(), 2); // the server's probe, then this client
        } else if (before == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), "notes");
        } else if (before == "folder") {
            QVERIFY(QFileInfo(path + "/inner").isDir());
        } else if (before == "link") {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(isSocket(dir.filePath("elsewhere.sock")));
        }
    }
};

QTEST_MAIN(TestAutomationServer)
#include "test_automation_server.moc"
