#pragma once

#include <QColor>

#include "core/theme/theme_palette.h"

namespace vorelune {

// The colour roles the views draw with.
struct ColorScheme {
    bool dark = true;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;

    friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

class VoreluneColors {
public:
    // The dark scheme made from the server's palette.
    static ColorScheme darkFromPalette(const ThemePalette& palette);
    // Black or white, whichever contrasts more with `color` (WCAG 2.0
    // relative luminance); a tie gives black.
    static QColor _bestContrastOn(const QColor& color);
};

}  // namespace vorelune
