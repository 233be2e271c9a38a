/*
 * Supplies the app's PlaylistClient as an HttpPlaylistClient over the shared HTTP client, so that
 * code reading the provider depends on the interface and not on the HTTP class.
 */
#pragma once

#include <memory>

#include "core/api/clients/http_playlist_client.h"
#include "core/api/clients/playlist_client.h"
#include "core/api/http_client_provider.h"
#include "core/di/provider.h"

namespace vorelune {

// Rebuilt with the shared HTTP client.
inline const di::Provider<std::shared_ptr<PlaylistClient>> playlistClientProvider{
    [](di::Ref& ref) -> std::shared_ptr<PlaylistClient> {
        return std::make_shared<HttpPlaylistClient>(ref.watch(httpClientProvider));
    },
    {.name = "playlistClientProvider"}};

}  // namespace vorelune
