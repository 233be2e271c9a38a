/*
 * Reads four REST client providers from one container and checks that, once the shared HTTP
 * client's provider is invalidated, the next read of each gives a different instance.
 */
#include <gtest/gtest.h>

#include "core/api/providers/catalog_client_provider.h"
#include "core/api/providers/library_client_provider.h"
#include "core/api/providers/playback_client_provider.h"
#include "core/api/providers/playlist_client_provider.h"
#include "core/di/container.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "support/fake_preferences_store.h"

namespace vorelune {
namespace {

TEST(RestClientProvidersTest, AreRebuiltWhenTheSharedClientIs) {
    test::FakePreferencesStore store;
    auto clock = std::make_shared<VirtualClock>();
    auto settings = std::make_shared<SettingsRepository>(store, *clock);
    // The cast to the Clock base gives the override the provider's general type, while the
    // settings repository above works on the same virtual clock.
    di::Container container({di::overrideWithValue(settingsRepositoryProvider, settings),
                             di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});

    const auto catalog = container.read(catalogClientProvider);
    const auto library = container.read(libraryClientProvider);
    const auto playback = container.read(playbackClientProvider);
    const auto playlists = container.read(playlistClientProvider);
    ASSERT_TRUE(catalog && library && playback && playlists);
    // Cached while the shared client stays the same.
    EXPECT_EQ(container.read(catalogClientProvider), catalog);

    container.invalidate(httpClientProvider);
    // The test invalidates the HTTP client's provider and none of the four client providers, so a
    // new instance here can only come from their dependency on it.
    EXPECT_NE(container.read(catalogClientProvider), catalog);
    EXPECT_NE(container.read(libraryClientProvider), library);
    EXPECT_NE(container.read(playbackClientProvider), playback);
    EXPECT_NE(container.read(playlistClientProvider), playlists);
}

}  // namespace
}  // namespace vorelune
