pragma Singleton
import QtQuick
import Lumora

// Colours and text sizes of both themes. Fixed colours are the app's own; the rest
// comes from the tonal scheme of the seed #6200EE.
QtObject {
    readonly property bool dark: ThemeProvider.isDarkMode
    readonly property color seed: "#6200EE"

    readonly property color pageBackground: dark ? "#1A1A1A" : "#F5F5F5"
    readonly property color appBar: dark ? "#1E1E1E" : "#6200EE"
    readonly property color appBarForeground: "white"

    readonly property color primary: TonalPalette.tone(TonalPalette.Primary, dark ? 80 : 40)
    readonly property color onPrimary: TonalPalette.tone(TonalPalette.Primary, dark ? 20 : 100)
    readonly property color primaryContainer: TonalPalette.tone(TonalPalette.Primary, dark ? 30 : 90)
    readonly property color onPrimaryContainer: TonalPalette.tone(TonalPalette.Primary, dark ? 90 : 10)
    readonly property color secondaryContainer: TonalPalette.tone(TonalPalette.Secondary, dark ? 30 : 90)
    readonly property color surface: TonalPalette.tone(TonalPalette.Neutral, dark ? 6 : 98)
    readonly property color surfaceContainer: TonalPalette.tone(TonalPalette.Neutral, dark ? 12 : 94)
    readonly property color onSurface: TonalPalette.tone(TonalPalette.Neutral, dark ? 90 : 10)
    readonly property color onSurfaceVariant: TonalPalette.tone(TonalPalette.NeutralVariant, dark ? 80 : 30)
    readonly property color outline: TonalPalette.tone(TonalPalette.NeutralVariant, dark ? 60 : 50)
    readonly property color outlineVariant: TonalPalette.tone(TonalPalette.NeutralVariant, dark ? 30 : 80)
    readonly property color error: TonalPalette.tone(TonalPalette.Error, dark ? 80 : 40)

    // Text sizes shared by both themes.
    readonly property int bodyLarge: 14
    readonly property int bodyMedium: 13
    readonly property int labelLarge: 13

    readonly property int themeAnimationMs: 200
}
