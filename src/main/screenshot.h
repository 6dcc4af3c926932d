#pragma once

#include <QString>
#include <QStringList>

class QQuickWindow;

// "--screenshot FILE [--route R] [--dialog NAME] [--settle-ms N]": show a route and
// optionally a dialog, wait for animations to settle, save the window as PNG, quit.
struct ScreenshotRequest
{
    QString output;
    QString route;
    QString dialog;
    int settleMs = 2000;

    static ScreenshotRequest fromArgs(const QStringList &args);
    bool isActive() const { return !output.isEmpty(); }
};

void runScreenshot(const ScreenshotRequest &request, QQuickWindow &window);
