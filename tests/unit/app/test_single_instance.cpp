// One running copy: the first listens, a later one hands over and is told to leave, a
// socket left by a killed copy is taken over, and nothing but the message activates.
#include "main/single_instance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

class SingleInstanceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString name(const char *file) const { return dir.filePath(QString::fromLatin1(file)); }

private Q_SLOTS:
    void theFirstListensAndALaterLaunchHandsOver()
    {
        SingleInstance first(name("a.sock"));
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(name("a.sock"));
        QCOMPARE(second.start(), SingleInstance::Role::Secondary);
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.size(), 1);

        // Every later launch is one more request, and the first copy keeps listening.
        SingleInstance third(name("a.sock"));
        QCOMPARE(third.start(), SingleInstance::Role::Secondary);
        QTRY_COMPARE(activated.size(), 2);
    }

    // Separate names never meet: parallel test runs each have their own.
    void otherNamesAreOtherCopies()
    {
        SingleInstance first(name("b1.sock"));
        SingleInstance other(name("b2.sock"));
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        QCOMPARE(other.start(), SingleInstance::Role::Primary);
    }

    // The socket goes with the copy; the next launch is the running copy then.
    void aClosedCopyLeavesTheNameFree()
    {
        auto first = std::make_unique<SingleInstance>(name("c.sock"));
        QCOMPARE(first->start(), SingleInstance::Role::Primary);
        first.reset();
        SingleInstance next(name("c.sock"));
        QCOMPARE(next.start(), SingleInstance::Role::Primary);
    }

#ifdef Q_OS_UNIX
    // A copy that was killed leaves its socket file; nobody answers there any more.
    void aStaleSocketIsTakenOver()
    {
        const QByteArray path = QFile::encodeName(name("d.sock"));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(name("d.sock")));

        SingleInstance first(name("d.sock"));
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        SingleInstance second(name("d.sock"));
        QCOMPARE(second.start(), SingleInstance::Role::Secondary);
        QVERIFY(activated.wait(5000));
    }
#endif

    void onlyTheMessageActivates_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("another word") << QByteArray("quit\n");
        QTest::newRow("no line end") << QByteArray("activate");
        QTest::newRow("a line that never ends") << QByteArray(4096, 'x');
    }
    void onlyTheMessageActivates()
    {
        QFETCH(QByteArray, sent);
        SingleInstance first(name("e.sock"));
        QCOMPARE(first.start(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QLocalSocket client;
        client.connectToServer(name("e.sock"));
        QVERIFY(client.waitForConnected(5000));
        client.write(sent);
        QVERIFY(client.waitForBytesWritten(5000));
        QTest::qWait(100);
        QVERIFY(activated.isEmpty());
        // The real message still works afterwards.
        SingleInstance second(name("e.sock"));
        QCOMPARE(second.start(), SingleInstance::Role::Secondary);
        QVERIFY(activated.wait(5000));
    }

    void theNameIsTheUsersOwnOrTheTestsChoice()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setApplicationName(QStringLiteral("lumora"));
        qunsetenv("LUMORA_INSTANCE_SOCKET");
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString standard = SingleInstance::defaultSocketName();
        QVERIFY2(standard.startsWith(runtime + QLatin1Char('/')), qPrintable(standard));
        QVERIFY2(standard.contains(QStringLiteral("lumora")), qPrintable(standard));
        qputenv("LUMORA_INSTANCE_SOCKET", name("f.sock").toLocal8Bit());
        QCOMPARE(SingleInstance::defaultSocketName(), name("f.sock"));
        qunsetenv("LUMORA_INSTANCE_SOCKET");
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
