#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "core/di/provider.h"
#include "core/http/http_client.h"
#include "core/session/auth_refresh_service.h"
#include "core/settings/settings_repository.h"
#include "core/utils/base_url.h"
#include "core/utils/clock.h"

namespace vorelune {

inline constexpr std::chrono::milliseconds kApiConnectTimeout{5'000};
inline constexpr std::chrono::milliseconds kApiReceiveTimeout{30'000};

// The API client for the stored server: "Accept: application/json", the
// time-outs above, and the chain auth refresh -> retry -> envelope. The auth
// and envelope steps call `onLoginRequired` to send the user to sign in.
std::shared_ptr<HttpClient> createApiClient(std::shared_ptr<SettingsRepository> settings,
                                            std::shared_ptr<AuthRefreshService> refreshService,
                                            std::shared_ptr<Clock> clock,
                                            std::function<void()> onLoginRequired);

// The factory of httpClientProvider: createApiClient on the container's
// settings, refresh service and clock, raising requireLoginProvider.
std::shared_ptr<HttpClient> createSharedHttpClient(di::Ref& ref);

// The client every server API call goes through: base URL from the settings,
// JSON, and the chain auth refresh -> retry -> envelope. Rebuilt when the
// settings store or the refresh service changes, and invalidated explicitly
// after the server URL is saved, after sign-out and after sign-in. Requests
// under way on a replaced client finish on it.
inline const di::Provider<std::shared_ptr<HttpClient>> httpClientProvider{
    [](di::Ref& ref) { return createSharedHttpClient(ref); }, {.name = "httpClientProvider"}};

}  // namespace vorelune
