#include "support/manual_clock.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

QString readFile(const QString &path)
{
    AppLogger::flush();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files);
}

} // namespace

class TestAppLogger : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        AppLogger::resetForTests();
        AppContext::install(nullptr);
    }

    void formatRecord_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("info") << int(AppLogger::Info) << ""
                              << "" << 0 << "[2025-03-07T09:05:03.000] INFO    登录成功\n";
        QTest::newRow("warning with error")
            << int(AppLogger::Warning) << "Exception: timeout"
            << "" << 42 << "[2025-03-07T09:05:03.042] WARNING 登录成功\nError: Exception: timeout\n";
        QTest::newRow("severe with error and stack")
            << int(AppLogger::Severe) << "errorNetwork"
            << "#0 main\n#1 start" << 999
            << "[2025-03-07T09:05:03.999] SEVERE  登录成功\nError: errorNetwork\nStack: #0 main\n#1 start\n";
        QTest::newRow("severe with stack only")
            << int(AppLogger::Severe) << ""
            << "#0 main" << 1 << "[2025-03-07T09:05:03.001] SEVERE  登录成功\nStack: #0 main\n";
    }
    void formatRecord()
    {
        QFETCH(int, level);
        QFETCH(QString, error);
        QFETCH(QString, stack);
        QFETCH(int, ms);
        QFETCH(QString, expected);
        const QDateTime t(QDate(2025, 3, 7), QTime(9, 5, 3, ms));
        QCOMPARE(AppLogger::formatRecord(t, level, QStringLiteral("登录成功"), error, stack), expected);
    }

    // Real records: in order, each header line well formed; microseconds appear only when
    // not zero, also with the app's own clock installed (the system clock).
    void burstKeepsOrderAndFormat_data()
    {
        QTest::addColumn<bool>("appClock");
        QTest::newRow("no context") << false;
        QTest::newRow("the app's clock") << true;
    }
    void burstKeepsOrderAndFormat()
    {
        QFETCH(bool, appClock);
        Clock clock;
        AppContext context;
        context.clock = &clock;
        if (appClock)
            AppContext::install(&context);
        QTemporaryDir dir;
        AppLogger::init(dir.path());
        constexpr int n = 2000;
        for (int i = 0; i < n; ++i) {
            if (i % 3 == 0)
                AppLogger::info(QString("record %1").arg(i));
            else if (i % 3 == 1)
                AppLogger::warning(QString("record %1").arg(i));
            else
                AppLogger::error(QString("record %1").arg(i), "Exception: boom");
        }
        const QString text = readFile(AppLogger::logFilePath());
        QVERIFY(text.endsWith('\n'));
        static const QRegularExpression header(
            R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] (INFO   |WARNING|SEVERE ) record (\d+)$)");
        int expected = 0;
        bool sawMicros = false;
        const QStringList lines = text.chopped(1).split('\n');
        for (int k = 0; k < lines.size(); ++k) {
            const auto m = header.match(lines[k]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[k]));
            QCOMPARE(m.captured(3).toInt(), expected);
            if (!m.captured(1).isEmpty()) {
                QVERIFY2(m.captured(1) != "000", qPrintable(lines[k]));
                sawMicros = true;
            }
            if (expected % 3 == 2)
                QCOMPARE(lines[++k], QStringLiteral("Error: Exception: boom"));
            ++expected;
        }
        QCOMPARE(expected, n);
        QVERIFY(sawMicros);
    }

    // File named after the start date; records before init go nowhere; a second init changes nothing.
    void lifecycle()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        ManualClock clock;
        clock.set(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 500)));
        AppContext context;
        context.clock = &clock;
        AppContext::install(&context);

        AppLogger::info("before init");
        QVERIFY(!AppLogger::isInitialized());
        AppLogger::init(dir.path());
        QVERIFY(filesIn(dir.path()).isEmpty()); // the first record creates the file
        AppLogger::init(other.path());
        clock.advanceMs(1000); // past midnight: still the start date's file
        AppLogger::info("after init");

        QCOMPARE(filesIn(dir.path()), QStringList{"2025-03-07.log"});
        QVERIFY(filesIn(other.path()).isEmpty());
        QCOMPARE(readFile(AppLogger::logFilePath()), "[2025-03-08T00:00:00.500] INFO    after init\n");
    }

    void cleanOldLogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, dir, link
        QTest::addColumn<QTime>("timeOfDay");
        QTest::addColumn<bool>("kept");
        const QTime early(0, 0, 1);
        const QTime late(23, 59, 59);
        QTest::newRow("2020-01-01.log") << "2020-01-01.log"
                                        << "file" << early << false;
        QTest::newRow("eight days, early") << "2025-02-27.log"
                                           << "file" << early << false;
        QTest::newRow("eight days, late") << "2025-02-27.log"
                                          << "file" << late << false;
        QTest::newRow("seven days, late") << "2025-02-28.log"
                                          << "file" << late << true;
        QTest::newRow("today") << "2025-03-07.log"
                               << "file" << late << true;
        QTest::newRow("future") << "2030-01-01.log"
                                << "file" << early << true;
        QTest::newRow("notes.log") << "notes.log"
                                   << "file" << early << true;
        QTest::newRow("not .log") << "2020-01-01.txt"
                                  << "file" << early << true;
        QTest::newRow("folder old.log") << "old.log"
                                        << "dir" << early << true;
        QTest::newRow("folder with a date") << "2020-01-01.log"
                                            << "dir" << early << true;
        QTest::newRow("link with a date") << "2020-01-01.log"
                                          << "link" << early << true;
    }
    void cleanOldLogs()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QTime, timeOfDay);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString path = dir.filePath(name);
        if (kind == "dir") {
            QVERIFY(QDir().mkpath(path + "/inner"));
        } else if (kind == "link") {
            QFile target(outside.filePath("target.log"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.close();
            QVERIFY(QFile::link(target.fileName(), path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        AppLogger::_cleanOldLogs(dir.path(), QDateTime(QDate(2025, 3, 7), timeOfDay));
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), kept);
        if (kind == "link")
            QVERIFY(QFileInfo::exists(outside.filePath("target.log")));
    }

    void initRemovesOldLogs()
    {
        QTemporaryDir dir;
        QFile old(dir.filePath("2020-01-01.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        AppLogger::init(dir.path());
        QVERIFY(!old.exists());
    }

    // A registered secret never reaches the file, wherever it appears in a record.
    void secretsAreMasked()
    {
        QTemporaryDir dir;
        AppLogger::init(dir.path());
        AppLogger::addSecret("tok");
        AppLogger::addSecret("tok-en-SECRET-42");
        AppLogger::addSecret("");
        AppLogger::error("value tok-en-SECRET-42 rejected", "Bearer tok-en-SECRET-42", "at tok-en-SECRET-42");
        AppLogger::warning("short tok", "x");
        AppLogger::removeSecret("tok");
        AppLogger::info("tok is public now");
        const QString text = readFile(AppLogger::logFilePath());
        QVERIFY2(!text.contains("SECRET"), qPrintable(text));
        QCOMPARE(text.count("***"), 4);
        QVERIFY(text.contains("short ***\n"));
        QVERIFY(text.contains("tok is public now"));
    }

    // A log file that cannot be opened costs the records written meanwhile, not the rest
    // of the run: the next record tries again.
    void unwritableFolderThenWritableAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder read-only") << "read-only";
        QTest::newRow("folder replaced by a file") << "file";
    }
    void unwritableFolderThenWritableAgain()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir dir;
        const QString logs = dir.filePath("logs");
        AppLogger::init(logs);
        const QString file = AppLogger::logFilePath();
        QFile::Permissions writable = QFileInfo(logs).permissions();
        if (how == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(logs, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QDir(logs).removeRecursively());
            QFile blocker(logs);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open the log file"));
        AppLogger::info("lost 1");
        AppLogger::info("lost 2"); // warned once per streak
        AppLogger::flush();
        QVERIFY(!QFileInfo::exists(file));

        if (how == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(logs, writable));
        } else {
            QVERIFY(QFile::remove(logs));
            QVERIFY(QDir().mkpath(logs));
        }
        AppLogger::info("kept 3");
        AppLogger::info("kept 4");
        const QString text = readFile(file);
        QVERIFY2(text.contains(" INFO    kept 3\n") && text.contains(" INFO    kept 4\n"), qPrintable(text));
        QVERIFY(!text.contains("lost"));
    }

    // A folder that cannot be created: the app logs to the console only and carries on.
    void unwritableFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the log folder"));
        AppLogger::init(dir.filePath("blocker/logs"));
        QVERIFY(AppLogger::isInitialized());
        QVERIFY(AppLogger::logFilePath().isEmpty());
        AppLogger::error("still running", "fine");
        AppLogger::flush();
        QCOMPARE(filesIn(dir.path()), QStringList{"blocker"});
    }
};

QTEST_GUILESS_MAIN(TestAppLogger)
#include "test_app_logger.moc"
