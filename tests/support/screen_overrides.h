#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/async_value.h"
#include "core/di/container.h"
#include "core/models/album.h"
#include "core/models/playlist.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "features/bootstrap/providers/bootstrap_provider.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/library/providers/favorites_provider.h"
#include "features/library/providers/playlists_providers.h"

namespace vorelune::test {

// Favourites that are never fetched: the library shows their error at once.
class OfflineFavorites : public Favorites {
public:
    QCoro::Task<QList<Track>> build() override {
        throw std::runtime_error("no server in this test");
        co_return QList<Track>{};
    }
};

// Overrides for showing the app's screens without a server: these settings,
// a bootstrap document and catalogue lists that never come, and favourites
// that fail at once, so the splash waits, the pages show their loading or
// error state, and no request is sent that could outlive a test.
inline std::vector<di::Override> screenOverrides(std::shared_ptr<SettingsRepository> settings) {
    return {di::overrideWithValue(settingsRepositoryProvider, std::move(settings)),
            di::overrideWithValue(bootstrapProvider, di::AsyncValue<BootstrapConfig>::loading()),
            di::overrideWithValue(tracksProvider, di::AsyncValue<QList<Track>>::loading()),
            di::overrideWithValue(albumsProvider, di::AsyncValue<QList<Album>>::loading()),
            di::overrideWithValue(playlistsProvider, di::AsyncValue<QList<Playlist>>::loading()),
            di::overrideWithValue(favoritesProvider, std::make_shared<OfflineFavorites>())};
}

// The same, with the test's clock and a player over the test's handler.
inline std::vector<di::Override> playerScreenOverrides(
    std::shared_ptr<SettingsRepository> settings, std::shared_ptr<Clock> clock,
    std::shared_ptr<VoreluneAudioHandler> handler) {
    std::vector<di::Override> overrides = screenOverrides(std::move(settings));
    overrides.push_back(di::overrideWithValue(clockProvider, std::move(clock)));
    overrides.push_back(di::overrideWithValue(audioHandlerProvider, std::move(handler)));
    return overrides;
}

}  // namespace vorelune::test
