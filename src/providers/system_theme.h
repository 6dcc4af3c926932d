#pragma once

#include <QDBusVariant>
#include <QObject>
#include <optional>

// Whether the operating system prefers a dark appearance, kept current.
// Linux: the XDG desktop portal's "color-scheme" (read asynchronously, then its
// change signal). Windows: the AppsUseLightTheme registry value, re-read when the
// system announces a theme or palette change. Elsewhere, or while neither answers:
// the lightness of the application palette.
class SystemTheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
public:
    explicit SystemTheme(QObject *parent = nullptr);

    bool isDark() const;
    // Fixes the answer (tests, screenshots); none returns to the system's value.
    void setOverride(std::optional<bool> dark);

    // Portal value: 0 no preference, 1 prefer dark, 2 prefer light.
    void applyPortalValue(uint colorScheme);

Q_SIGNALS:
    void isDarkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void readPlatform();
    void setDetected(bool dark);

    bool m_detected = false;
    std::optional<bool> m_override;
    bool m_portalAnswered = false;
};
