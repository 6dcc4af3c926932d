#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Tonal colour scheme from one seed colour: each palette keeps the seed's hue at a
// fixed chroma and varies lightness (tone 0 black .. 100 white, CIE L*), which is
// what keeps text-on-container pairs readable in both themes.
class TonalPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Palette { Primary = 0, Secondary = 1, Tertiary = 2, Neutral = 3, NeutralVariant = 4, Error = 5 };
    Q_ENUM(Palette)

    explicit TonalPalette(QObject *parent = nullptr) : QObject(parent) {}

    // Colour of `palette` at `tone` for the app's seed #6200EE.
    Q_INVOKABLE QColor tone(int palette, int tone) const;

    static QColor toneOf(const QColor &seed, double hueShift, double chroma, double tone);
    static QColor seed() { return QColor(0x62, 0x00, 0xEE); }
};
