/*
 * Exposes the app's theme to QML as a singleton. Each colour getter either picks between two fixed
 * colours or asks tone() for a palette tone chosen by dark(), so every NOTIFY changed property is
 * recomputed when the dark-mode signal fires. Seed, app bar foreground, text sizes and animation
 * times do not depend on the theme and are CONSTANT. QML obtains the instance through create().
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Colours and text sizes of both themes for views. Fixed colours are the app's
// own; the rest comes from the tonal scheme of the seed #6200EE.
class Style : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor appBar READ appBar NOTIFY changed)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(int bodyLarge MEMBER m_bodyLarge CONSTANT)
    Q_PROPERTY(int bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(int labelLarge MEMBER m_labelLarge CONSTANT)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    Q_PROPERTY(int splashAnimationMs READ splashAnimationMs CONSTANT)
public:
    explicit Style(QObject *parent = nullptr);

    bool dark() const;
    QColor seed() const { return QColor(0x62, 0x00, 0xEE); }
    // Fixed colours outside the tonal scheme; the light app bar is the seed itself.
    QColor pageBackground() const { return dark() ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xF5, 0xF5, 0xF5); }
    QColor appBar() const { return dark() ? QColor(0x1E, 0x1E, 0x1E) : QColor(0x62, 0x00, 0xEE); }
    QColor appBarForeground() const { return Qt::white; }
    // Palette 0 is TonalPalette::Primary; the first tone is used in dark mode and the second in
    // light, e.g. tone 80 dark and tone 40 light.
    QColor primary() const { return tone(0, 80, 40); }
    QColor onPrimary() const { return tone(0, 20, 100); }
    QColor primaryContainer() const { return tone(0, 30, 90); }
    QColor onPrimaryContainer() const { return tone(0, 90, 10); }
    QColor secondaryContainer() const { return tone(1, 30, 90); }
    // Palette 3 is Neutral and palette 4 is NeutralVariant, whose low chroma gives near-grey
    // surfaces and outlines.
    QColor surface() const { return tone(3, 6, 98); }
    QColor surfaceContainer() const { return tone(3, 12, 94); }
    QColor surfaceContainerHighest() const { return tone(3, 22, 90); }
    QColor onSurface() const { return tone(3, 90, 10); }
    QColor onSurfaceVariant() const { return tone(4, 80, 30); }
    QColor outline() const { return tone(4, 60, 50); }
    QColor outlineVariant() const { return tone(4, 30, 80); }
    // Palette 5 is Error, which is built from its own seed rather than the app's.
    QColor error() const { return tone(5, 80, 40); }
    int themeAnimationMs() const;
    int splashAnimationMs() const;
    // A view's own wait (a message bar's time) on the app's scaled clock.
    Q_INVOKABLE int scaledMs(int ms) const;

    // Factory the QML engine calls for the singleton; both engine arguments are ignored.
    static Style *create(QQmlEngine *, QJSEngine *) { return new Style; }

Q_SIGNALS:
    // Relayed from ThemeProvider::isDarkModeChanged, but only when a provider existed at
    // construction.
    void changed();

private:
    QColor tone(int palette, int darkTone, int lightTone) const;

    // Text sizes read by QML through MEMBER properties; they are declared CONSTANT, so QML does
    // not watch them for change.
    int m_bodyLarge = 14;
    int m_bodyMedium = 13;
    int m_labelLarge = 13;
};
