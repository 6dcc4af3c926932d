#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// The window's full-screen mode for a page: entered and left on request, followed
// when something else (the system, another page) changes it, and left when the page
// that entered it goes away, restoring how the window was before.
class FullScreenSwitch : public QObject
{
    Q_OBJECT
public:
    explicit FullScreenSwitch(QObject *parent = nullptr) : QObject(parent) {}
    ~FullScreenSwitch() override;

    void setWindow(QWindow *window);
    QWindow *window() const { return m_window; }
    bool isFullScreen() const;
    void setFullScreen(bool on);

Q_SIGNALS:
    void fullScreenChanged(bool on);

private:
    QPointer<QWindow> m_window;
    QWindow::Visibility m_before = QWindow::Windowed;
    bool m_reported = false;
};
