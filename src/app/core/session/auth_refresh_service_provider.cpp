#include "core/session/auth_refresh_service_provider.h"

#include "core/di/container.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"

namespace vorelune {

std::shared_ptr<AuthRefreshService> createAuthRefreshService(di::Ref& ref) {
    auto settings = ref.watch(settingsRepositoryProvider);
    // Through the container, not this build's ref: the service outlives
    // builds, and its refreshes end whenever the server answers.
    di::Container* container = &ref.container();
    std::weak_ptr<const void> lifetime = container->lifetime();
    auto onTokensChanged = [container, lifetime] {
        if (lifetime.expired() || container->isDisposed()) {
            return;
        }
        container->invalidate(authTokenProvider);
    };
    return AuthRefreshService::create(std::move(settings), std::move(onTokensChanged),
                                      ref.read(clockProvider));
}

}  // namespace vorelune
