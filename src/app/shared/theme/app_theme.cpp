/*
 * Fills one AppThemeData per theme: dark() from a palette, light() from fixed colours. Each sets
 * up its colour scheme first, because later fields such as railSurface and the tonal button fills
 * are derived from it, and ends with _textTheme for the text roles. A new colour field needs a
 * value in both functions, since a default QColor is invalid.
 */
#include "shared/theme/app_theme.h"

namespace vorelune {

namespace {

// The colour at that opacity, whatever its own alpha was: "text at 58 %" is
// 58 % even when the palette's text colour is itself translucent.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor white(double opacity) {
    return withOpacity(QColor(Qt::white), opacity);
}
QColor black(double opacity) {
    return withOpacity(QColor(Qt::black), opacity);
}

}  // namespace

TextTheme AppTheme::_textTheme(const QColor& color) {
    // Each triple is size, weight, colour, and the roles must keep the order in which TextTheme
    // declares them. The light theme passes black at 0.87: the larger roles keep 0.87, while
    // bodySmall gets exactly 0.60, not 0.87 x 0.60 = 0.52.
    return TextTheme{
        .displaySmall = {36, 800, color},
        .headlineMedium = {28, 800, color},
        .headlineSmall = {20, 700, color},
        .titleLarge = {18, 600, color},
        .titleMedium = {16, 500, color},
        .bodyMedium = {14, 400, withOpacity(color, 0.85)},
        .bodySmall = {12, 400, withOpacity(color, 0.60)},
    };
}

AppThemeData AppTheme::dark(const ThemePalette& palette) {
    // fromRgba keeps the alpha byte of the palette value; constructing a QColor directly from the
    // number would make it opaque.
    const QColor accent = QColor::fromRgba(palette.accent);
    const QColor text = QColor::fromRgba(palette.text);
    const QColor surface = QColor::fromRgba(palette.darkSurface);
    const QColor card = QColor::fromRgba(palette.darkCard);

    AppThemeData theme;
    theme.scheme = VoreluneColors::darkFromPalette(palette);
    // The palette's background reaches the page through this field; the scheme's own background
    // role is a fixed colour in darkFromPalette.
    theme.pageBackground = QColor::fromRgba(palette.darkBackground);

    theme.topBarBackground = QColor(Qt::transparent);
    theme.topBarForeground = text;
    theme.topBarTitle = {20, 700, text};

    theme.navBarHeight = 72;
    theme.navBarBackground = surface;
    theme.navBarIndicator = withOpacity(accent, 0.18);
    theme.navBarSelected = accent;
    theme.navBarUnselected = withOpacity(text, 0.58);
    theme.navBarLabelSize = 11;

    theme.railBackground = surface;
    theme.railSelected = accent;
    // Fixed white, unlike navBarUnselected, which follows the palette's text colour.
    theme.railUnselected = white(0.54);
    theme.railIndicator = withOpacity(accent, 0.18);
    theme.railLabelSize = 12;
    theme.railSurface = withOpacity(theme.scheme.surface, 0.96);
    theme.railBorder = white(0.06);

    theme.cardColor = surface;
    theme.cardRadius = 16;
    theme.dividerColor = white(0.08);
    theme.dividerThickness = 1;
    theme.listRowRadius = 10;
    theme.listIconColor = white(0.70);

    theme.sliderActive = accent;
    theme.sliderInactive = white(0.24);
    theme.sliderOverlay = withOpacity(accent, 0.20);

    // Fields use the palette's card colour while cards use its surface colour, so a field stands
    // out on a card only if the palette keeps the two apart.
    theme.fieldFill = card;
    theme.fieldHint = withOpacity(text, 0.45);
    theme.fieldFocusBorder = accent;
    theme.fieldRadius = 14;

    theme.filledButtonRadius = 14;
    theme.tonalButtonFill = withOpacity(theme.scheme.primary, 0.18);
    theme.tonalButtonPressedFill = withOpacity(theme.scheme.primary, 0.28);
    theme.outlinedButtonRadius = 14;
    theme.outlinedButtonBorder = white(0.20);

    theme.menuBackground = surface;
    theme.menuBorder = white(0.08);
    theme.menuRadius = 12;

    // The leading E6 is the alpha: 230 / 255, about 90 % opaque.
    theme.snackBarBackground = QColor::fromRgba(0xE6EEF2FF);
    theme.snackBarText = QColor::fromRgba(0xFF0D1727);
    theme.errorAccent = QColor::fromRgba(0xFFFF5252);
    theme.splashText = QColor::fromRgba(0xFFF4F2FF);

    theme.iconColor = text;
    theme.text = _textTheme(text);
    return theme;
}

AppThemeData AppTheme::light() {
    const QColor accent = QColor::fromRgba(0xFFA78BFA);
    const QColor surface = QColor::fromRgba(0xFFFAFAFC);
    const QColor text = black(0.87);

    AppThemeData theme;
    // A reference, so these writes land in the returned theme and the fields below can read them
    // back.
    ColorScheme& scheme = theme.scheme;
    // ColorScheme starts out dark, so this has to be cleared here.
    scheme.dark = false;
    scheme.primary = accent;
    // Fixed by hand, but it agrees with _bestContrastOn: the accent's luminance is about 0.34,
    // giving black a contrast of 7.7 against 2.7 for white.
    scheme.onPrimary = QColor(Qt::black);
    scheme.secondary = QColor::fromRgba(0xFF00BCD4);
    scheme.onSecondary = QColor(Qt::black);
    scheme.error = QColor::fromRgba(0xFFB00020);
    scheme.onError = QColor(Qt::white);
    scheme.surface = surface;
    scheme.onSurface = QColor(Qt::black);
    scheme.background = surface;
    scheme.onBackground = QColor(Qt::black);
    scheme.surfaceContainer = QColor::fromRgba(0xFFF4F4F8);
    scheme.surfaceContainerHigh = QColor::fromRgba(0xFFF2F2F6);
    scheme.surfaceContainerHighest = QColor::fromRgba(0xFFF0F0F4);
    theme.pageBackground = surface;

    theme.topBarBackground = QColor(Qt::transparent);
    theme.topBarForeground = text;
    theme.topBarTitle = {20, 700, text};

    theme.navBarHeight = 72;
    theme.navBarBackground = QColor(Qt::white);
    theme.navBarIndicator = withOpacity(accent, 0.18);
    theme.navBarSelected = accent;
    theme.navBarUnselected = black(0.38);
    theme.navBarLabelSize = 11;

    theme.railBackground = QColor(Qt::white);
    theme.railSelected = accent;
    theme.railUnselected = black(0.54);
    theme.railIndicator = withOpacity(accent, 0.18);
    theme.railLabelSize = 12;
    theme.railSurface = withOpacity(scheme.surface, 0.96);
    theme.railBorder = white(0.06);

    theme.cardColor = scheme.surfaceContainerHighest;
    // The defaults in AppThemeData match the dark theme's radii. Leaving out this line, or the
    // field and button radii below, would quietly give the light theme 16 or 14.
    theme.cardRadius = 12;
    theme.dividerColor = black(0.12);
    theme.dividerThickness = 1;
    theme.listRowRadius = 10;
    theme.listIconColor = black(0.54);

    theme.sliderActive = accent;
    // Tinted with the accent, where the dark theme uses translucent white.
    theme.sliderInactive = withOpacity(accent, 0.24);
    theme.sliderOverlay = withOpacity(accent, 0.12);

    theme.fieldFill = scheme.surfaceContainerHighest;
    theme.fieldHint = black(0.45);
    theme.fieldFocusBorder = accent;
    theme.fieldRadius = 4;

    theme.filledButtonRadius = 10;
    theme.tonalButtonFill = withOpacity(scheme.primary, 0.18);
    theme.tonalButtonPressedFill = withOpacity(scheme.primary, 0.28);
    theme.outlinedButtonRadius = 10;
    theme.outlinedButtonBorder = black(0.20);

    theme.menuBackground = QColor(Qt::white);
    theme.menuBorder = black(0.08);
    theme.menuRadius = 12;

    // Same alpha as the dark theme's snack bar, with a dark colour under white text.
    theme.snackBarBackground = QColor::fromRgba(0xE6202230);
    theme.snackBarText = QColor(Qt::white);
    theme.errorAccent = QColor::fromRgba(0xFFFF5252);
    theme.splashText = QColor::fromRgba(0xFFF4F2FF);

    theme.iconColor = text;
    theme.text = _textTheme(text);
    return theme;
}

}  // namespace vorelune
