#pragma once

#include <QString>

namespace vorelune {

enum class ThemeMode { light, dark, system };

// The stored name of a mode: "light", "dark" or "system".
inline QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::system:
            return QStringLiteral("system");
        case ThemeMode::dark:
            break;
    }
    return QStringLiteral("dark");
}

// Exactly "light" or "system" select those modes; any other text is dark.
inline ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("light")) {
        return ThemeMode::light;
    }
    if (name == QLatin1String("system")) {
        return ThemeMode::system;
    }
    return ThemeMode::dark;
}

}  // namespace vorelune
