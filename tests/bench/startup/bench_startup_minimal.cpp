// The reference for bench_startup: a minimal Qt Quick Controls (Material) window that
// links nothing but Qt and reports its first frame.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <cstdio>
#include <ctime>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        ApplicationWindow {
            visible: true; width: 1280; height: 800
            Material.theme: Material.Light
            Label { anchors.centerIn: parent; text: "Hello" }
        })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // Taken when the frame is swapped (on the render thread if there is one), as the app's.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        std::printf("first-frame-ms %lld cpu-ms %lld\n", static_cast<long long>(sinceStart.elapsed()),
                    static_cast<long long>(std::clock() / (CLOCKS_PER_SEC / 1000)));
        std::fflush(stdout);
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    return app.exec();
}
