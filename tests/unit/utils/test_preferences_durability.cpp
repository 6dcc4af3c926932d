#include "utils/preferences_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

// A writer process is killed (SIGKILL) at random points while it writes; every write that had
// returned must be there afterwards, in a file that opens without repair.

namespace {

constexpr int kRounds = 20;

// Sizes from a few bytes to several pages, so writes span overflow pages and WAL frames.
QString valueFor(int round, qint64 i)
{
    const QString unit = QStringLiteral("%1:%2;").arg(round).arg(i);
    return unit.repeated(int((i * 7919) % 1500) + 1);
}

QString keyFor(int round, qint64 i)
{
    return QStringLiteral("r%1-k%2").arg(round).arg(i);
}

qint64 counterFor(int round, qint64 i)
{
    return qint64(round) * 1000000 + i;
}

// Child side: write until killed; report each write only after it has returned.
int runWriter(const QString &path, int round)
{
    PreferencesStore store(path);
    if (store.wasRecovered()) {
        std::printf("RECOVERED\n");
        std::fflush(stdout);
    }
    for (qint64 i = 0; i < 100000; ++i) {
        if (!store.setString(keyFor(round, i), valueFor(round, i))) {
            std::printf("FAILED\n");
            return 1;
        }
        std::printf("S %lld\n", static_cast<long long>(i));
        std::fflush(stdout);
        if (!store.setInt(QStringLiteral("last"), counterFor(round, i))) {
            std::printf("FAILED\n");
            return 1;
        }
        std::printf("I %lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class TestPreferencesDurability : public QObject
{
    Q_OBJECT

private slots:
    void returnedWritesSurviveKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.sqlite");
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator rng(seed);

        QList<QPair<int, qint64>> confirmed; // (round, i) whose string write returned
        qint64 lastCounter = -1;

        for (int round = 0; round < kRounds; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {"--writer", path, QString::number(round)});
            QVERIFY(child.waitForStarted());
            // Kill after a random number of reported writes (0: during start-up and opening).
            const int killAfter = int(rng.bounded(0, 240));
            QByteArray out;
            while (out.count('\n') < killAfter && child.state() == QProcess::Running) {
                child.waitForReadyRead(10000);
                out += child.readAllStandardOutput();
            }
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            out += child.readAllStandardOutput();
            QVERIFY2(!out.contains("RECOVERED") && !out.contains("FAILED"), out.constData());

            // Only complete lines were reported after their write returned.
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("S "))
                    confirmed.append({round, line.mid(2).toLongLong()});
                else if (line.startsWith("I "))
                    lastCounter = counterFor(round, line.mid(2).toLongLong());
            }

            PreferencesStore store(path);
            QVERIFY2(!store.wasRecovered(), qPrintable(QString("round %1").arg(round)));
            for (const auto &[r, i] : confirmed)
                QVERIFY2(
                    store.getString(keyFor(r, i)) == valueFor(r, i),
                    qPrintable(QString("lost or damaged %1 after round %2").arg(keyFor(r, i)).arg(round)));
            if (lastCounter >= 0)
                QVERIFY(store.getInt("last").value_or(-1) >= lastCounter);
        }
        QVERIFY(!confirmed.isEmpty());
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestPreferencesDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preferences_durability.moc"
