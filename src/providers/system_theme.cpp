/*
 * Decides whether the desktop prefers a dark look and emits isDarkChanged only when that answer
 * flips. An environment override wins; otherwise m_detected comes from the platform reading
 * (Windows registry, else palette lightness) at construction and on application palette or theme
 * events. On Linux it also comes from the desktop portal's color-scheme, read once asynchronously
 * and then followed through SettingChanged. Once the portal has answered, palette lightness no
 * longer replaces its value.
 */
#include "providers/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsIface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// Strips nested QDBusVariant layers until a plain value remains; a value that is not a number
// converts to 0, which applyPortalValue handles as no preference.
uint unwrapUint(QVariant v)
{
    // The portal's Read wraps the value in one or two variants.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}
} // namespace

SystemTheme::SystemTheme(QObject *parent) : QObject(parent)
{
    // Only the exact texts "dark" and "light" set the override; any other value, or none, leaves
    // it empty so the system decides.
    const QByteArray forced = qgetenv("LUMORA_SYSTEM_THEME");
    if (forced == "dark" || forced == "light")
        m_override = forced == "dark";
    readPlatform();
    readPortal();
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemTheme::isDark() const { return m_override.value_or(m_detected); }

void SystemTheme::setOverride(std::optional<bool> dark)
{
    const bool before = isDark();
    m_override = dark;
    if (before != isDark())
        Q_EMIT isDarkChanged();
}

void SystemTheme::setDetected(bool dark)
{
    // With an override in place, a new detection is recorded but not announced, because isDark()
    // still returns the override.
    const bool before = isDark();
    m_detected = dark;
    if (before != isDark())
        Q_EMIT isDarkChanged();
}

void SystemTheme::applyPortalValue(uint colorScheme)
{
    // Set even for value 0, so later palette events stop overriding the portal. For 0,
    // readPlatform can still read the registry on Windows, but elsewhere it returns at once and
    // the earlier detection stays.
    m_portalAnswered = true;
    if (colorScheme == 1)
        setDetected(true);
    else if (colorScheme == 2)
        setDetected(false);
    else
        readPlatform(); // no preference: keep the platform's own reading
}

void SystemTheme::readPortal()
{
#ifdef Q_OS_LINUX
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortalService, kPortalPath, kSettingsIface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage msg = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsIface,
                                                      QStringLiteral("Read"));
    msg << kAppearance << kColorScheme;
    // Asynchronous so a missing or slow portal never holds up start-up.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            applyPortalValue(unwrapUint(reply.value()));
        w->deleteLater();
    });
#endif
}

void SystemTheme::readPlatform()
{
#ifdef Q_OS_WIN
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    if (personalize.contains(QStringLiteral("AppsUseLightTheme"))) {
        setDetected(personalize.value(QStringLiteral("AppsUseLightTheme")).toInt() == 0);
        return;
    }
#endif
    // Palette lightness is the last resort, skipped once the portal has answered and when no GUI
    // application exists. Example: a window colour with lightness 40 counts as dark, and one with
    // 200 as light.
    if (m_portalAnswered || !qGuiApp)
        return;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    setDetected(window.lightness() < 128);
}

void SystemTheme::onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (ns == kAppearance && key == kColorScheme)
        applyPortalValue(unwrapUint(value.variant()));
}

bool SystemTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        readPlatform();
    return QObject::eventFilter(watched, event);
}
