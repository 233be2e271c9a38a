#pragma once

#include <QColor>

#include "core/theme/theme_palette.h"
#include "shared/theme/color_scheme.h"

namespace vorelune {

// One text role: size in logical pixels, weight on the 100-900 scale, and its
// colour with the role's opacity already applied.
struct TextStyle {
    int size = 14;
    int weight = 400;
    QColor color;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextTheme {
    TextStyle displaySmall;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle bodyMedium;
    TextStyle bodySmall;

    friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

// Everything the views need to draw one theme: the colour scheme and the
// looks of the shared controls.
struct AppThemeData {
    ColorScheme scheme;
    QColor pageBackground;

    QColor topBarBackground;
    QColor topBarForeground;
    TextStyle topBarTitle;

    // Bottom navigation bar.
    int navBarHeight = 72;
    QColor navBarBackground;
    QColor navBarIndicator;
    QColor navBarSelected;
    QColor navBarUnselected;
    int navBarLabelSize = 11;

    // Side navigation rail.
    QColor railBackground;
    QColor railSelected;
    QColor railUnselected;
    QColor railIndicator;
    int railLabelSize = 12;
    // The rail's own panel (the surface, slightly see-through) and the line
    // on its right edge.
    QColor railSurface;
    QColor railBorder;

    QColor cardColor;
    int cardRadius = 16;
    QColor dividerColor;
    int dividerThickness = 1;
    int listRowRadius = 10;
    QColor listIconColor;

    QColor sliderActive;
    QColor sliderInactive;
    QColor sliderOverlay;

    QColor fieldFill;
    QColor fieldHint;
    QColor fieldFocusBorder;
    int fieldRadius = 14;

    int filledButtonRadius = 14;
    // The tonal button: the primary colour at low opacity behind its text,
    // a little stronger while pressed.
    QColor tonalButtonFill;
    QColor tonalButtonPressedFill;
    int outlinedButtonRadius = 14;
    QColor outlinedButtonBorder;

    QColor menuBackground;
    QColor menuBorder;
    int menuRadius = 12;

    // Snack bars stand out from the page: light on the dark theme, dark on
    // the light one.
    QColor snackBarBackground;
    QColor snackBarText;

    // The error icon of failure views; a red that reads on either background.
    QColor errorAccent;
    // Text on the splash page, which stays dark in either theme.
    QColor splashText;

    QColor iconColor;
    TextTheme text;

    friend bool operator==(const AppThemeData&, const AppThemeData&) = default;
};

class AppTheme {
public:
    // The fixed light theme; the server's palette does not touch it.
    static AppThemeData light();
    // The dark theme built from the server's (or cached, or built-in) palette.
    static AppThemeData dark(const ThemePalette& palette);
    // The text roles, all in `color` with each role's opacity.
    static TextTheme _textTheme(const QColor& color);
};

}  // namespace vorelune
