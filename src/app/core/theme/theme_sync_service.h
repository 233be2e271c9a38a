#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/api/http_client_provider.h"
#include "core/di/provider.h"
#include "core/http/http_client.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/theme/theme_palette.h"

namespace vorelune {

// Fetches the server's palette and keeps the last one in the settings
// ("theme_json"). Nothing here fails: every problem leads to the next source
// (theme endpoint, bootstrap document, cache) and finally to the built-in
// palette.
//
// The calls hold the client and the settings themselves, so one still ends
// well if the service is replaced (a new shared client) while it waits.
class ThemeSyncService {
public:
    static inline const QString kThemePath = QStringLiteral("/api/vorelune/apps/v2/theme");
    static inline const QString kBootstrapPath = QStringLiteral("/api/vorelune/apps/v2/bootstrap");

    ThemeSyncService(std::shared_ptr<HttpClient> client,
                     std::shared_ptr<SettingsRepository> settings);

    // The server's palette, cached before it is returned; when the server has
    // none, the cached or built-in one (and the cache is left as it was).
    QCoro::Task<ThemePalette> syncFromApi() const;
    // The cached palette, or the built-in one when there is no readable cache.
    ThemePalette loadCachedOrFallback() const;

    // The palette of the theme endpoint; none on any failure or when the body
    // is not an object.
    QCoro::Task<std::optional<ThemePalette>> _fetchThemeEndpoint() const;
    // The palette in the bootstrap document's "theme" object, if any.
    QCoro::Task<std::optional<ThemePalette>> _fetchThemeFromBootstrap() const;

private:
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<SettingsRepository> settings_;
};

// Rebuilt with the shared client and with the settings store.
inline const di::Provider<std::shared_ptr<ThemeSyncService>> themeSyncServiceProvider{
    [](di::Ref& ref) {
        return std::make_shared<ThemeSyncService>(ref.watch(httpClientProvider),
                                                  ref.watch(settingsRepositoryProvider));
    },
    {.name = "themeSyncServiceProvider"}};

}  // namespace vorelune
