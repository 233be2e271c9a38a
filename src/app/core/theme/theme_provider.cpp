/*
 * Connects the theme state to the sync service and the settings store. The palette is replaced by
 * whatever the sync service returns, from the cache or the network, while the mode is read from
 * the settings and saved back to them. New values are published through setState.
 */
#include "core/theme/theme_provider.h"

#include <exception>
#include <memory>

#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_log.h"
#include "core/theme/theme_sync_service.h"

namespace vorelune {

const di::NotifierProvider<ThemeController> themeControllerProvider{
    {.name = "themeControllerProvider"}};

const di::NotifierProvider<ThemeModeController> themeModeProvider{{.name = "themeModeProvider"}};

void ThemeController::initFromCache() {
    setState(ref().read(themeSyncServiceProvider)->loadCachedOrFallback());
}

QCoro::Task<> ThemeController::syncFromApi() {
    // Taken before the wait and held locally, so that the check after it touches no member of a
    // controller that may be gone.
    const di::Alive alive = this->alive();
    const std::shared_ptr<ThemeSyncService> service = ref().read(themeSyncServiceProvider);
    const ThemePalette palette = co_await service->syncFromApi();
    // The controller may have been disposed meanwhile (container gone).
    if (!alive) {
        co_return;
    }
    setState(palette);
}

ThemeMode ThemeModeController::build() {
    const std::shared_ptr<SettingsRepository> settings = ref().watch(settingsRepositoryProvider);
    try {
        return settings->themeMode();
    } catch (const std::exception& error) {
        // A store edited by hand may hold a number there; the default applies.
        qCWarning(lcTheme) << "stored theme mode unreadable:" << error.what();
        return ThemeMode::dark;
    }
}

QCoro::Task<> ThemeModeController::setMode(ThemeMode mode) {
    // This copy keeps the repository alive while the write is pending.
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    setState(mode);
    co_await settings->setThemeMode(mode);
}

}  // namespace vorelune
