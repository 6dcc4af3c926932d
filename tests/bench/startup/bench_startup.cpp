// Process start to the first frame of the app (its waits scaled to zero) against a
// minimal Qt Quick Controls (Material) window measured the same way in the same run,
// on the offscreen platform and on an X display with the GL renderer (the display in
// DISPLAY, else an Xvfb started here). Every run gets an empty home, so preferences,
// QML and shader caches are as cold as on a first start. Besides the first frame, the
// app's time to the first frame that shows the splash screen's logo block (built after
// the first frame) is printed, so that what moved behind the first frame stays visible.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Wall time from spawning the process until it printed the line, and the CPU time
// the process reported on it (all its threads).
struct Mark
{
    double wallMs = -1;
    double cpuMs = -1;
};

struct Platform
{
    QString name;
    QProcessEnvironment env;
};

// One run: the marks the process prints ("<what>-ms <wall> cpu-ms <cpu>"), timed
// here when each line arrives; the process's own teardown afterwards is not counted.
std::optional<QHash<QByteArray, Mark>> timeRun(const Platform &platform, const QString &program,
                                               const QStringList &args, const QList<QByteArray> &expected)
{
    QTemporaryDir home;
    QProcessEnvironment env = platform.env;
    for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(var), home.path() + QLatin1Char('/') + QString::fromLatin1(var));
    env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), QStringLiteral("benchsuffixx"));
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QHash<QByteArray, Mark> marks;
    QByteArray pending;
    while (marks.size() < expected.size() && p.waitForReadyRead(60000)) {
        const double now = double(t.nsecsElapsed()) / 1e6;
        pending += p.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            if (words.size() == 4 && words[0].endsWith("-ms") && words[2] == "cpu-ms")
                marks.insert(words[0].chopped(3), Mark{now, words[3].toDouble()});
        }
    }
    const bool complete = std::all_of(expected.begin(), expected.end(), [&](const QByteArray &k) {
        return marks.contains(k);
    });
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || !complete) {
        std::fprintf(stderr, "run failed on %s: %s %s\n%s\n", qPrintable(platform.name), qPrintable(program),
                     qPrintable(args.join(QLatin1Char(' '))), p.readAllStandardError().constData());
        return std::nullopt;
    }
    return marks;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An X server for the GL runs when there is no display: Xvfb on the first free
// display number, stopped with the benchmark.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    std::optional<QString> start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return std::nullopt;
        for (int n = 90; n < 190; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const QString display = QStringLiteral(":%1").arg(n);
            m_server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int i = 0; i < 200 && m_server.state() != QProcess::NotRunning; ++i) {
                if (QFile::exists(socket))
                    return display;
                m_server.waitForFinished(50);
            }
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        return std::nullopt;
    }

private:
    QProcess m_server;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString lumora = qEnvironmentVariable("LUMORA_BIN_DIR", QCoreApplication::applicationDirPath()) +
                           QStringLiteral("/lumora");
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_minimal");
    const QStringList lumoraArgs{QStringLiteral("--time-scale"), QStringLiteral("0"),
                                 QStringLiteral("--exit-after-first-frame")};
    constexpr int runs = 9;

    std::vector<Platform> platforms;
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    platforms.push_back({QStringLiteral("offscreen"), offscreen});
    VirtualDisplay xvfb;
    std::optional<QString> display;
    if (qEnvironmentVariableIsSet("DISPLAY"))
        display = qEnvironmentVariable("DISPLAY");
    else
        display = xvfb.start();
    if (display) {
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x.insert(QStringLiteral("DISPLAY"), *display);
        platforms.push_back({QStringLiteral("xcb (%1)").arg(*display), x});
    } else {
        std::printf("no X display and no Xvfb: the xcb platform is not measured\n");
    }

    std::printf("start to first frame, median of %d runs, wall ms (process CPU ms)\n", runs);
    std::printf("%-12s %18s %18s %7s %22s\n", "platform", "minimal window", "lumora", "ratio",
                "lumora logo block");
    QStringList ratios;
    for (const Platform &platform : platforms) {
        // Warm the disk cache for both before measuring.
        timeRun(platform, lumora, lumoraArgs, {"first-frame", "logo-block"});
        timeRun(platform, minimal, {}, {"first-frame"});
        std::vector<double> appWall, appCpu, blockWall, blockCpu, minWall, minCpu;
        for (int i = 0; i < runs; ++i) {
            // Interleaved so that machine load affects both alike.
            const auto a = timeRun(platform, lumora, lumoraArgs, {"first-frame", "logo-block"});
            const auto m = timeRun(platform, minimal, {}, {"first-frame"});
            if (!a || !m)
                return 1;
            appWall.push_back(a->value("first-frame").wallMs);
            appCpu.push_back(a->value("first-frame").cpuMs);
            blockWall.push_back(a->value("logo-block").wallMs);
            blockCpu.push_back(a->value("logo-block").cpuMs);
            minWall.push_back(m->value("first-frame").wallMs);
            minCpu.push_back(m->value("first-frame").cpuMs);
        }
        const double ratio = median(appWall) / median(minWall);
        std::printf("%-12s %10.1f (%5.0f) %10.1f (%5.0f) %7.2f %14.1f (%5.0f)\n", qPrintable(platform.name),
                    median(minWall), median(minCpu), median(appWall), median(appCpu), ratio, median(blockWall),
                    median(blockCpu));
        std::fflush(stdout);
        ratios << QStringLiteral("%1 %2").arg(platform.name).arg(ratio, 0, 'f', 2);
    }
    std::printf("ratio lumora/minimal = %s (goal <= 1.5)\n", qPrintable(ratios.join(QStringLiteral(", "))));
    return 0;
}
