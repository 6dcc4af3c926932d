/*
 * Switches one window in and out of full screen: setWindow follows the window's visibility and
 * signals only real changes, setFullScreen remembers the visibility before entering and restores
 * maximized or normal on leaving, and the destructor leaves full screen.
 */
#include "pages/video/full_screen_switch.h"

FullScreenSwitch::~FullScreenSwitch()
{
    if (isFullScreen())
        setFullScreen(false);
}

void FullScreenSwitch::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    // Starting from the new window's state keeps a window swap from being reported as a change.
    m_reported = isFullScreen();
    if (!m_window)
        return;
    connect(m_window, &QWindow::visibilityChanged, this, [this] {
        const bool now = isFullScreen();
        if (now != m_reported) {
            m_reported = now;
            Q_EMIT fullScreenChanged(now);
        }
    });
}

bool FullScreenSwitch::isFullScreen() const
{
    return m_window && m_window->visibility() == QWindow::FullScreen;
}

void FullScreenSwitch::setFullScreen(bool on)
{
    if (!m_window || on == isFullScreen())
        return;
    if (on) {
        m_before = m_window->visibility();
        m_window->showFullScreen();
    } else if (m_before == QWindow::Maximized) {
        m_window->showMaximized();
    } else {
        m_window->showNormal();
    }
}
