/*
 * Runs screenshot mode: after start-up it shows the requested route and dialog, waits the settle
 * time, saves a grab of the window, prints the outcome and exits the app with 0 on success or 1 on
 * failure.
 */
#include "main/screenshot.h"

#include "config/app_settings.h"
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
    r.output = AppSettings::optionValue(args, QStringLiteral("screenshot")).value_or(QString());
    r.route = AppSettings::optionValue(args, QStringLiteral("route")).value_or(QString());
    r.dialog = AppSettings::optionValue(args, QStringLiteral("dialog")).value_or(QString());
    // A value that is not a number makes toInt return 0, so the grab follows without waiting.
    if (auto settle = AppSettings::optionValue(args, QStringLiteral("settle-ms")))
        r.settleMs = settle->toInt();
    return r;
}

namespace {
QCoro::Task<> sleep(int ms)
{
    // The timer lives in the coroutine frame, so it survives the suspension.
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await qCoro(&t).waitForTimeout();
}

QCoro::Task<> shoot(ScreenshotRequest request, QPointer<QQuickWindow> window)
{
    co_await sleep(100); // let the root view attach its navigator
    // With no navigator, nothing is navigated, but the window is still grabbed.
    if (auto *nav = QmlNavigator::instance()) {
        if (!request.route.isEmpty())
            nav->pushReplacementNamed(request.route);
        // openDialog does not wait for an answer, so the dialog is still open when the grab is
        // taken.
        if (!request.dialog.isEmpty())
            nav->openDialog(request.dialog);
    }
    co_await sleep(request.settleMs);
    // If the window closed during the wait, nothing is saved and exit is not called.
    if (!window)
        co_return;
    const QImage image = window->grabWindow();
    const bool ok = !image.isNull() && image.save(request.output);
    // Prints, for example, "saved out.png" to stdout, or "could not save out.png" to stderr.
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(request.output));
    QCoreApplication::exit(ok ? 0 : 1);
}
} // namespace

void runScreenshot(const ScreenshotRequest &request, QQuickWindow &window)
{
    spawn(shoot(request, QPointer<QQuickWindow>(&window)), QStringLiteral("截图失败"));
}
