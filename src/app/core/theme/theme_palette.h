#pragma once

#include <QtGlobal>

namespace vorelune {

// The colours of the dark theme, as 32-bit ARGB values.
struct ThemePalette {
    quint32 accent = 0xFFA78BFA;
    quint32 secondary = 0xFF67D7F0;
    quint32 text = 0xFFF4F2FF;
    quint32 darkBackground = 0xFF07101E;
    quint32 darkSurface = 0xFF0D1727;
    quint32 darkCard = 0xFF152033;
    bool isAmoled = false;

    // The palette used when neither the server nor the cache has one.
    static ThemePalette builtIn() { return {}; }

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

}  // namespace vorelune
