/*
 * Entry point: sets an offscreen Qt platform unless one is chosen, loads settings from the
 * arguments and environment, starts LumoraServer and runs the event loop. It exits with 0 after
 * --help, 2 on bad settings, 1 when start() fails, otherwise with the event loop's result.
 */
#include "lumora_server.h"
#include "settings/server_settings.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // Pictures are drawn with QPainter, which needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-server"));

    // Checked before settings are loaded, so help prints even when the other arguments are
    // invalid.
    if (QCoreApplication::arguments().contains(QStringLiteral("--help"))) {
        std::printf("%s\n", qPrintable(ServerSettings::usage()));
        return 0;
    }
    QString error;
    const std::optional<ServerSettings> settings =
        ServerSettings::load(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment(), &error);
    if (!settings) {
        std::fprintf(stderr, "lumora-server: %s\n", qPrintable(error));
        return 2;
    }
    ServerOptions options;
    options.testHooks = settings->testHooks;
    LumoraServer server(*settings, options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "lumora-server: cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(server.listenUrl()));
    // stdout is fully buffered when piped, so without the flush a reader waiting for this line
    // would not see it.
    std::fflush(stdout);
    return app.exec();
}
