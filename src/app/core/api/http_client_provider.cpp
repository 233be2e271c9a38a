/*
 * Builds the API client and ties its life to the dependency container. createSharedHttpClient()
 * takes the services from the container and passes them to createApiClient(), which sets the
 * defaults and adds the interceptors in running order. A dispose hook closes the client when the
 * container drops it.
 */
#include "core/api/http_client_provider.h"

#include "core/api/auth_refresh_interceptor.h"
#include "core/api/retry_interceptor.h"
#include "core/api/vorelune_interceptor.h"
#include "core/session/auth_refresh_service_provider.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

std::shared_ptr<HttpClient> createApiClient(std::shared_ptr<SettingsRepository> settings,
                                            std::shared_ptr<AuthRefreshService> refreshService,
                                            std::shared_ptr<Clock> clock,
                                            std::function<void()> onLoginRequired) {
    HttpClientOptions options;
    // Read once, so a client keeps the server URL it was built with.
    options.baseUrl = _normalizeBaseUrl(settings->serverUrl());
    options.headers.set("Accept", "application/json");
    options.connectTimeout = kApiConnectTimeout;
    options.receiveTimeout = kApiReceiveTimeout;
    auto client = HttpClient::create(std::move(options), std::move(clock));

    // Added first, so it runs first in every stage. The login callback is copied here because the
    // last interceptor needs it too.
    client->addInterceptor(std::make_shared<AuthRefreshInterceptor>(
        *client, std::move(settings), std::move(refreshService), onLoginRequired));
    client->addInterceptor(std::make_shared<RetryInterceptor>(*client));
    client->addInterceptor(std::make_shared<VoreluneInterceptor>(std::move(onLoginRequired)));
    return client;
}

std::shared_ptr<HttpClient> createSharedHttpClient(di::Ref& ref) {
    auto settings = ref.watch(settingsRepositoryProvider);
    auto refreshService = ref.watch(authRefreshServiceProvider);
    auto client = createApiClient(std::move(settings), std::move(refreshService),
                                  ref.read(clockProvider), loginRequiredCallback(ref));
    // Work still under way when the container lets the client go (a retry
    // waiting for its turn) ends there instead of reaching for services that
    // are gone.
    ref.onDispose([weak = std::weak_ptr<HttpClient>(client)] {
        // The weak pointer keeps this hook from prolonging the client's life; if it is already
        // gone, nothing is left to close.
        if (auto held = weak.lock()) {
            held->close();
        }
    });
    return client;
}

}  // namespace vorelune
