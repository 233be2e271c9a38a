/*
 * Supplies the app's PlaybackClient as an HttpPlaybackClient over the shared HTTP client, so that
 * code reading the provider depends on the interface and not on the HTTP class.
 */
#pragma once

#include <memory>

#include "core/api/clients/http_playback_client.h"
#include "core/api/clients/playback_client.h"
#include "core/api/http_client_provider.h"
#include "core/di/provider.h"

namespace vorelune {

// Rebuilt with the shared HTTP client.
inline const di::Provider<std::shared_ptr<PlaybackClient>> playbackClientProvider{
    [](di::Ref& ref) -> std::shared_ptr<PlaybackClient> {
        return std::make_shared<HttpPlaybackClient>(ref.watch(httpClientProvider));
    },
    {.name = "playbackClientProvider"}};

}  // namespace vorelune
