/*
 * Tests the keychain-backed credential store against a real Secret Service on the session bus, and
 * how it fails when there is no bus at all. Store operations are coroutines, so run() drives each
 * one to completion and rethrows any exception caught inside it. initTestCase probes the keyring
 * once under a per-process service name; without a keyring the round-trip test is skipped and
 * reports why. The unavailable case starts this same binary again with --child and a broken bus
 * address. main sends such runs to runChild, whose printed lines the parent then parses by
 * position.
 */
#include "utils/credential_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

// Runs against the real Secret Service of the session bus (the test script starts a private
// bus with an unlocked gnome-keyring).

namespace {

// QCoro 0.8's waitFor never returns when the task throws, so the exception is caught inside
// the awaited task and rethrown here.
template <typename T> QCoro::Task<T> catching(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        // The value is returned here only when the task completes normally.
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // Reached only after an exception. run rethrows that exception, so this default value is never
    // used.
    co_return T{};
}

// A separate overload for Task<>, because a valueless task cannot co_return a value.
QCoro::Task<> catching(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

template <typename T> T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // if constexpr is needed because a void task has no value to store or return.
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(catching(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        T value = QCoro::waitFor(catching(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
        return value;
    }
}

// Child side: one operation on a keychain whose session bus does not exist.
int runChild(const QString &operation)
{
    // Every child run uses the same service name, and only one operation runs per process.
    KeychainCredentialStore store(QStringLiteral("Lumora Ai test"));
    try {
        if (operation == QStringLiteral("read"))
            run(store.read(QStringLiteral("api_token")));
        else if (operation == QStringLiteral("write"))
            run(store.write(QStringLiteral("api_token"), QStringLiteral("secret-value")));
        else
            run(store.remove(QStringLiteral("api_token")));
        // Printed only when the operation succeeded, which makes the parent's "unavailable=1"
        // check fail.
        std::printf("no error\n");
    } catch (const CredentialStoreError &e) {
        // Three lines: the unavailable flag, the message meant for people, and the technical
        // message. The parent reads them in that order.
        std::printf("unavailable=%d\n%s\n%s\n", e.isUnavailable() ? 1 : 0, qPrintable(e.userMessage()),
                    qPrintable(e.message()));
    }
    return 0;
}

} // namespace

class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The process id keeps concurrent runs, and entries left over from earlier runs, apart.
        m_service = QStringLiteral("Lumora Ai test %1").arg(QCoreApplication::applicationPid());
        KeychainCredentialStore probe(m_service);
        try {
            // On a working keyring, reading an absent key yields nullopt rather than throwing. So
            // any CredentialStoreError here means no usable keyring, and its message becomes the
            // skip reason.
            run(probe.read(QStringLiteral("probe")));
            m_available = true;
        } catch (const CredentialStoreError &e) {
            m_reason = e.message();
        }
    }

    void writeReadOverwriteRemove()
    {
        if (!m_available) {
            qWarning("\n***************\n*** SKIPPED: %s\n***************", skipReason().constData());
            QSKIP(skipReason().constData());
        }
        KeychainCredentialStore store(m_service);
        // A store with a different service name must not see this store's entries.
        KeychainCredentialStore other(m_service + QStringLiteral(" other"));
        const QString key = QStringLiteral("api_token");

        QCOMPARE(run(store.read(key)), std::nullopt);
        run(store.write(key, QStringLiteral("first 令牌")));
        QCOMPARE(run(store.read(key)), QStringLiteral("first 令牌"));
        QCOMPARE(run(other.read(key)), std::nullopt);

        run(store.write(key, QStringLiteral("second")));
        // A fresh store object reads the value, so the check depends on what the keyring holds,
        // not on the object that wrote it.
        QCOMPARE(run(KeychainCredentialStore(m_service).read(key)), QStringLiteral("second"));

        run(store.remove(key));
        QCOMPARE(run(store.read(key)), std::nullopt);
        run(store.remove(key)); // absent: not an error
    }

    void missingKeyringIsUnavailable_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("read") << "read";
        QTest::newRow("write") << "write";
        QTest::newRow("remove") << "remove";
    }
    // Without a session bus every operation fails as "unavailable" with a message for people.
    void missingKeyringIsUnavailable()
    {
        QFETCH(QString, operation);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The bus address points at a socket path that does not exist, and removing the display
        // variables leaves the child without a display as well.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--child", operation});
        // The child gets 30 seconds; a hung keyring call fails the test instead of blocking it.
        QVERIFY(child.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        // Fewer than three lines means the child printed "no error" or died. The joined output
        // becomes the failure message.
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join('\n')));
        QCOMPARE(lines[0], QStringLiteral("unavailable=1"));
        QVERIFY2(lines[1].startsWith("The system keyring is not available."), qPrintable(lines[1]));
        QVERIFY(lines[1].contains("Lumora Ai"));
        // The secret that the "write" child tried to store must not appear in any message.
        QVERIFY(!lines.join('\n').contains("secret-value"));
    }

private:
    QByteArray skipReason() const
    {
        return "NO SECRET SERVICE on the session bus (" + m_reason.toUtf8() +
               "). Run inside dbus-run-session with an unlocked gnome-keyring, as the project's test script "
               "does.";
    }

    QString m_service;
    bool m_available = false;
    QString m_reason;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode applies only when exactly two arguments follow the program name; anything else
    // runs the test class.
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLatin1(argv[2]));
    TestKeychainCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keychain_credential_store.moc"
