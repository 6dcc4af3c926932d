/*
 * Tests AppLogger's static interface: how records are laid out and cut, how registered secrets are
 * masked, the per-day log file with its byte cap, removal of old dated files, and recovery when
 * the log folder cannot be written. Tests that need a fixed time install an AppContext whose clock
 * is a ManualClock, and the logger is expected to read the time from it. cleanup resets the logger
 * and uninstalls the context, so each test starts with an uninitialised logger and no clock.
 * readFile flushes before reading so that pending records reach the file.
 */
#include "support/manual_clock.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/clock.h"

#include <QDir>
#include <QFileInfo>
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
    // A file that cannot be opened reads as an empty string, so a missing log compares as empty
    // text.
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
        // The logger is reset first and the context uninstalled second; both happen after every
        // test, including ones that never installed a context.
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
        // The header is "[date-time.millis] ", the level padded to seven characters plus a space,
        // then the message. Error and Stack lines are added only when non-empty; for example, 42
        // ms prints as ".042".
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

    // Every text part keeps at most kMaxTextBytes of UTF-8, cut between characters, with
    // its full length noted; a text at the limit stays whole.
    void longTextsAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("keptUnits"); // -1: not cut
        // Worked limits for 4096 bytes. 2000 three-byte characters keep 1365 (4095 bytes). 1100
        // emoji keep 1024 (4096 bytes, 2048 UTF-16 units). One ASCII byte plus 1024 emoji keeps
        // 1023 emoji (4093 bytes), because the next emoji would need 4097. 2048 two-byte
        // characters fill exactly 4096 and stay whole.
        const QString emoji = QStringLiteral("😀");
        QTest::newRow("5 MB of ASCII") << QString(5 * 1024 * 1024, 'a') << 4096;
        QTest::newRow("at the limit") << QString(4096, 'a') << -1;
        QTest::newRow("one byte over") << QString(4097, 'a') << 4096;
        QTest::newRow("three-byte characters") << QStringLiteral("好").repeated(2000) << 1365;
        QTest::newRow("four-byte characters") << emoji.repeated(1100) << 2048;
        QTest::newRow("pair across the limit") << "a" + emoji.repeated(1024) << 1 + 2 * 1023;
        QTest::newRow("two-byte at the limit") << QStringLiteral("é").repeated(2048) << -1;
    }
    void longTextsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(int, keptUnits);
        QString part = text;
        // A cut part is the kept prefix, then an ellipsis note giving the full UTF-8 length of the
        // original text.
        if (keptUnits >= 0)
            part = text.left(keptUnits) +
                   QStringLiteral("… [cut, %1 bytes in all]").arg(text.toUtf8().size());
        const QDateTime t(QDate(2025, 3, 7), QTime(9, 5, 3));
        // The same text is used as message, error and stack, so all three parts must be cut
        // identically.
        const QString line = AppLogger::formatRecord(t, AppLogger::Severe, text, text, text);
        QCOMPARE(line, "[2025-03-07T09:05:03.000] SEVERE  " + part + "\nError: " + part + "\nStack: " + part + "\n");
        // The 40 bytes of slack cover the appended note, whose length grows with the digit count.
        QVERIFY(part.toUtf8().size() <= AppLogger::kMaxTextBytes + 40);
        QCOMPARE(QString::fromUtf8(part.toUtf8()), part); // no half of a surrogate pair
    }

    // A server's 5 MB answer costs kilobytes on disk, and a secret across the cut is
    // masked whole rather than cut in half.
    void longRecordOnDisk()
    {
        QTemporaryDir dir;
        AppLogger::init(dir.path());
        AppLogger::addSecret("SECRET-TOKEN-123");
        // Builds a 5 MiB body with the secret placed just past the 4096-byte cut, so the test
        // checks what happens when the secret sits across the cut.
        const QString body = QString(4090, 'a') + "SECRET-TOKEN-123" + QString(5 * 1024 * 1024, 'b');
        AppLogger::error("refresh failed " + body, "ApiException: " + body);
        const QString text = readFile(AppLogger::logFilePath());
        QVERIFY2(QFileInfo(AppLogger::logFilePath()).size() < 3 * AppLogger::kMaxTextBytes, qPrintable(text.left(200)));
        QVERIFY(!text.contains("SEC"));
        // The noted totals count the secret as the three-character mask. This shows masking
        // happens before the length is measured: 15 bytes of message prefix, 4090, 3 and 5 MiB,
        // with a 14-byte prefix for the error.
        QCOMPARE(text.count(QString("[cut, %1 bytes in all]").arg(15 + 4090 + 3 + 5 * 1024 * 1024)), 1);
        QCOMPARE(text.count(QString("[cut, %1 bytes in all]").arg(14 + 4090 + 3 + 5 * 1024 * 1024)), 1);
    }

    // A day's file takes records until it passes the cap, then one note, then nothing;
    // a restart on the same day finds it full; the next day starts a new file.
    void dailyCap()
    {
        constexpr qint64 cap = 10000;
        QTemporaryDir dir;
        ManualClock clock;
        AppContext context;
        context.clock = &clock;
        AppContext::install(&context);
        // Simulates a restart: the logger is reset, the cap is set, and it is initialised again on
        // the same folder.
        auto start = [&] {
            AppLogger::resetForTests();
            AppLogger::setDailyCapBytes(cap);
            AppLogger::init(dir.path());
        };
        const QString note = "the rest of the day's records are dropped";

        start();
        // 300 warnings, each with a 60-character error line, write far more than the 10000-byte
        // cap.
        for (int i = 0; i < 300; ++i)
            AppLogger::warning(QString("record %1").arg(i), QString(60, 'x'));
        const QString file = AppLogger::logFilePath();
        QString text = readFile(file);
        const qint64 size = QFileInfo(file).size();
        // The file may pass the cap by at most one record plus the note, hence the upper bound of
        // cap + 300.
        QVERIFY2(size >= cap && size < cap + 300, qPrintable(QString::number(size)));
        QCOMPARE(text.count(note), 1);
        QVERIFY(text.endsWith(note + "\n"));
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        // The last three lines are the final record's header, its Error line and the note, so the
        // header sits at size - 3.
        const QString lastRecord = lines.at(lines.size() - 3); // header, Error line, note
        const int last = lastRecord.section(' ', -1).toInt();
        QVERIFY(lastRecord.endsWith(QString("record %1").arg(last)));
        QVERIFY(last > 50 && last < 299);
        QVERIFY(!text.contains(QString("record %1\n").arg(last + 1)));

        // Restarted the same day: the full file takes nothing, not even a second note.
        start();
        AppLogger::info("after a restart");
        QCOMPARE(readFile(file), text);

        // A full file without the note (left by an older version) gets it once.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(QByteArray(cap + 5, 'z') + '\n');
        old.close();
        start();
        AppLogger::info("dropped 1");
        AppLogger::info("dropped 2");
        text = readFile(file);
        QCOMPARE(text.count(note), 1);
        QVERIFY(!text.contains("dropped 1") && !text.contains("dropped 2"));

        // Advancing a day makes the next start use a file named for the new date.
        clock.set(clock.now().addDays(1));
        start();
        AppLogger::info("a new day");
        QVERIFY(AppLogger::logFilePath() != file);
        QVERIFY(readFile(AppLogger::logFilePath()).endsWith("INFO    a new day\n"));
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
        // A real Clock, installed only in the second row, so the micro-second check runs both with
        // and without a context.
        Clock clock;
        AppContext context;
        context.clock = &clock;
        if (appClock)
            AppContext::install(&context);
        QTemporaryDir dir;
        AppLogger::init(dir.path());
        constexpr int n = 2000;
        for (int i = 0; i < n; ++i) {
            // Levels rotate with i % 3. Every record where i % 3 == 2 is an error, which adds one
            // Error line after its header.
            if (i % 3 == 0)
                AppLogger::info(QString("record %1").arg(i));
            else if (i % 3 == 1)
                AppLogger::warning(QString("record %1").arg(i));
            else
                AppLogger::error(QString("record %1").arg(i), "Exception: boom");
        }
        const QString text = readFile(AppLogger::logFilePath());
        QVERIFY(text.endsWith('\n'));
        // The optional three digits after the milliseconds are microseconds, and levels are padded
        // to seven characters.
        static const QRegularExpression header(
            R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] (INFO   |WARNING|SEVERE ) record (\d+)$)");
        int expected = 0;
        bool sawMicros = false;
        // chopped(1) drops the final newline, so the split yields no empty last element.
        const QStringList lines = text.chopped(1).split('\n');
        for (int k = 0; k < lines.size(); ++k) {
            const auto m = header.match(lines[k]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[k]));
            QCOMPARE(m.captured(3).toInt(), expected);
            // When present, the microsecond digits must not be "000"; at least one record has to
            // show them.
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
        // Half a second before midnight, so the next second falls on the following day.
        clock.set(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 500)));
        AppContext context;
        context.clock = &clock;
        AppContext::install(&context);

        AppLogger::info("before init");
        QVERIFY(!AppLogger::isInitialized());
        AppLogger::init(dir.path());
        // init alone creates no file; the first record does.
        QVERIFY(filesIn(dir.path()).isEmpty()); // the first record creates the file
        AppLogger::init(other.path());
        clock.advanceMs(1000); // past midnight: still the start date's file
        AppLogger::info("after init");

        QCOMPARE(filesIn(dir.path()), QStringList{"2025-03-07.log"});
        QVERIFY(filesIn(other.path()).isEmpty());
        // The record's timestamp shows the next day, while the file keeps the start date's name.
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
        // Against the reference day, a dated .log file eight days old goes even early in the day,
        // while one seven days old stays even late. Today's and future files stay. Undated names,
        // other extensions, folders and symbolic links always stay.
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
        // exists() is false for a dangling link, so isSymLink() is checked too; a kept link
        // therefore counts even if its target were gone.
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
        // init itself runs the old-log cleanup, which removes a file older than seven days.
        QVERIFY(!old.exists());
    }

    // A registered secret never reaches the file, wherever it appears in a record.
    void secretsAreMasked()
    {
        QTemporaryDir dir;
        AppLogger::init(dir.path());
        // "tok" is inside the longer secret, yet the longer one must be masked whole. The empty
        // secret must add no masks.
        AppLogger::addSecret("tok");
        AppLogger::addSecret("tok-en-SECRET-42");
        AppLogger::addSecret("");
        AppLogger::error("value tok-en-SECRET-42 rejected", "Bearer tok-en-SECRET-42", "at tok-en-SECRET-42");
        AppLogger::warning("short tok", "x");
        AppLogger::removeSecret("tok");
        AppLogger::info("tok is public now");
        const QString text = readFile(AppLogger::logFilePath());
        QVERIFY2(!text.contains("SECRET"), qPrintable(text));
        // Four masks: three from the error record's three parts, and one from "short tok".
        QCOMPARE(text.count("***"), 4);
        QVERIFY(text.contains("short ***\n"));
        // After removeSecret, "tok" is written in plain text again.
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
        // Root ignores directory permissions, so the read-only case could not fail there and is
        // skipped.
        if (how == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("permissions do not bind root");
        QTemporaryDir dir;
        const QString logs = dir.filePath("logs");
        AppLogger::init(logs);
        const QString file = AppLogger::logFilePath();
        // The original permissions are saved so the folder can be made writable again later.
        QFile::Permissions writable = QFileInfo(logs).permissions();
        if (how == QLatin1String("read-only")) {
            // Owner read and execute without write: the file cannot be created inside the folder.
            QVERIFY(QFile::setPermissions(logs, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Replaces the folder with a regular file at the same path, so opening the log file
            // there fails.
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
        // No new init call: the next record opens the file again by itself.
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
        // A regular file named "blocker" makes "blocker/logs" impossible to create.
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the log folder"));
        AppLogger::init(dir.filePath("blocker/logs"));
        // init still counts as done, but with an empty file path, so records go only to the
        // console.
        QVERIFY(AppLogger::isInitialized());
        QVERIFY(AppLogger::logFilePath().isEmpty());
        AppLogger::error("still running", "fine");
        AppLogger::flush();
        // The error record left no file on disk: the folder still holds only the blocker.
        QCOMPARE(filesIn(dir.path()), QStringList{"blocker"});
    }
};

// Creates a core application without a GUI and runs every private slot as a test.
QTEST_GUILESS_MAIN(TestAppLogger)
#include "test_app_logger.moc"
