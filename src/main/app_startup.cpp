#include "main/app_startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int runLumora(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Lumora/main/MyApp.qml")));
    return app.exec();
}
