// Process start to first frame of the app (its waits scaled to zero), against a
// minimal Qt Quick Controls (Material) window measured the same way in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Wall time of one run, from spawning the process until it reports its first frame
// on stdout (its own teardown afterwards is not counted).
double timeRun(const QString &program, const QStringList &args)
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(var), home.path() + QLatin1Char('/') + QString::fromLatin1(var));
    env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), QStringLiteral("benchsuffixx"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double firstFrame = -1;
    QByteArray out;
    while (firstFrame < 0 && p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.contains("first-frame"))
            firstFrame = double(t.nsecsElapsed()) / 1e6;
    }
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || firstFrame < 0) {
        std::fprintf(stderr, "run failed: %s %s\n%s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return -1;
    }
    return firstFrame;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString lumora = qEnvironmentVariable("LUMORA_BIN_DIR", QCoreApplication::applicationDirPath()) +
                           QStringLiteral("/lumora");
    const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_minimal");
    constexpr int runs = 9;
    std::vector<double> appTimes, minimalTimes;
    // Warm the disk cache for both before measuring.
    timeRun(lumora, {QStringLiteral("--time-scale"), QStringLiteral("0"), QStringLiteral("--exit-after-first-frame")});
    timeRun(minimal, {});
    for (int i = 0; i < runs; ++i) {
        // Interleaved so that machine load affects both alike.
        const double a = timeRun(lumora, {QStringLiteral("--time-scale"), QStringLiteral("0"),
                                          QStringLiteral("--exit-after-first-frame")});
        const double m = timeRun(minimal, {});
        if (a < 0 || m < 0)
            return 1;
        appTimes.push_back(a);
        minimalTimes.push_back(m);
    }
    const double a = median(appTimes), m = median(minimalTimes);
    std::printf("lumora start to first frame: median %.1f ms over %d runs\n", a, runs);
    std::printf("minimal Material window:     median %.1f ms over %d runs\n", m, runs);
    std::printf("ratio lumora/minimal = %.2f (goal <= 1.5)\n", a / m);
    return 0;
}
