/*
 * Backs the QML Style singleton with live theme state: dark mode is read from ThemeProvider on
 * each call, and tone() picks a palette tone by theme.
 */
#include "main/style.h"

#include "main/tonal_palette.h"
#include "providers/theme_provider.h"
#include "utils/timing.h"

Style::Style(QObject *parent) : QObject(parent)
{
    if (auto *theme = ThemeProvider::instance())
        connect(theme, &ThemeProvider::isDarkModeChanged, this, &Style::changed);
}

bool Style::dark() const
{
    auto *theme = ThemeProvider::instance();
    return theme && theme->isDarkMode();
}

int Style::themeAnimationMs() const { return int(Timing::themeAnimation.count()); }
int Style::splashAnimationMs() const { return Timing::scaledMs(Timing::splashAnimation); }
int Style::scaledMs(int ms) const { return Timing::scaledMs(Timing::Ms(ms)); }

QColor Style::tone(int palette, int darkTone, int lightTone) const
{
    // One palette object, built on first use and shared by every Style instance.
    static const TonalPalette palettes;
    return palettes.tone(palette, dark() ? darkTone : lightTone);
}
