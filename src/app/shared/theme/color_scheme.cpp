/*
 * Maps a palette onto the dark colour roles. Only the colour on primary is computed, because the
 * accent can be light or dark; the other "on" roles are fixed or taken from the palette.
 */
#include "shared/theme/color_scheme.h"

#include <cmath>

namespace vorelune {

namespace {

double linearised(double component) {
    return component <= 0.03928 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
    // Converts other colour models to RGB first. Alpha is ignored, and the weights add up to 1, so
    // the result runs from 0 for black to 1 for white.
    const QColor rgb = color.toRgb();
    return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) +
           0.0722 * linearised(rgb.blueF());
}

}  // namespace

QColor VoreluneColors::_bestContrastOn(const QColor& color) {
    const double luminance = relativeLuminance(color);
    // Black has luminance 0 and white 1, hence 0.05 and 1.05. The choice flips near 0.18: mid grey
    // (128), at about 0.22, gives 5.3 against 3.9, so black.
    const double withBlack = (luminance + 0.05) / 0.05;
    const double withWhite = 1.05 / (luminance + 0.05);
    return withBlack >= withWhite ? QColor(Qt::black) : QColor(Qt::white);
}

ColorScheme VoreluneColors::darkFromPalette(const ThemePalette& palette) {
    ColorScheme scheme;
    scheme.dark = true;
    scheme.primary = QColor::fromRgba(palette.accent);
    scheme.onPrimary = _bestContrastOn(scheme.primary);
    scheme.secondary = QColor::fromRgba(palette.secondary);
    scheme.onSecondary = QColor(Qt::black);
    scheme.error = QColor::fromRgba(0xFFCF6679);
    scheme.onError = QColor(Qt::black);
    scheme.surface = QColor::fromRgba(palette.darkSurface);
    scheme.onSurface = QColor::fromRgba(palette.text);
    scheme.background = QColor::fromRgba(0xFF121212);
    scheme.onBackground = QColor(Qt::white);
    scheme.surfaceContainer = QColor::fromRgba(palette.darkSurface);
    scheme.surfaceContainerHigh = QColor::fromRgba(palette.darkCard);
    scheme.surfaceContainerHighest = QColor::fromRgba(palette.darkCard);
    return scheme;
}

}  // namespace vorelune
