#pragma once

#include <qcoro/qcorotask.h>

#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/settings/theme_mode.h"
#include "core/theme/theme_palette.h"

namespace vorelune {

// The current palette of the dark theme: built-in at start, the cached one
// once the root view has shown its first frame, the server's once the splash
// screen has synchronised it.
class ThemeController : public di::Notifier<ThemePalette> {
public:
    ThemePalette build() override { return ThemePalette::builtIn(); }

    // The cached palette, or the built-in one.
    void initFromCache();
    // The server's palette (or the cached / built-in one when it has none).
    // Never fails.
    QCoro::Task<> syncFromApi();
};

// Kept for the whole run, watched by the root view.
extern const di::NotifierProvider<ThemeController> themeControllerProvider;

// Light, dark or following the system; stored under "theme_mode".
class ThemeModeController : public di::Notifier<ThemeMode> {
public:
    ThemeMode build() override;

    // The new mode shows at once; the task ends when it has been saved (and
    // fails with the store's PreferencesWriteError if it could not be; the
    // mode stays shown for this run).
    QCoro::Task<> setMode(ThemeMode mode);
};

// Rebuilt (and read again from the store) when the settings store changes.
extern const di::NotifierProvider<ThemeModeController> themeModeProvider;

}  // namespace vorelune
