#include "main/screenshot.h"

#include "main/qml_navigator.h"
#include "utils/spawn.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

ScreenshotRequest ScreenshotRequest::fromArgs(const QStringList &args)
{
    ScreenshotRequest r;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot"))
            r.output = args[i + 1];
        else if (args[i] == QLatin1String("--route"))
            r.route = args[i + 1];
        else if (args[i] == QLatin1String("--dialog"))
            r.dialog = args[i + 1];
        else if (args[i] == QLatin1String("--settle-ms"))
            r.settleMs = args[i + 1].toInt();
    }
    return r;
}

namespace {
QCoro::Task<> sleep(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await qCoro(&t).waitForTimeout();
}

QCoro::Task<> shoot(ScreenshotRequest request, QPointer<QQuickWindow> window)
{
    co_await sleep(100); // let the root view attach its navigator
    if (auto *nav = QmlNavigator::instance()) {
        if (!request.route.isEmpty())
            nav->pushReplacementNamed(request.route);
        if (!request.dialog.isEmpty())
            nav->openDialog(request.dialog);
    }
    co_await sleep(request.settleMs);
    if (!window)
        co_return;
    const QImage image = window->grabWindow();
    const bool ok = !image.isNull() && image.save(request.output);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(request.output));
    QCoreApplication::exit(ok ? 0 : 1);
}
} // namespace

void runScreenshot(const ScreenshotRequest &request, QQuickWindow &window)
{
    spawn(shoot(request, QPointer<QQuickWindow>(&window)), QStringLiteral("截图失败"));
}
