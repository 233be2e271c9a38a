/*
 * Publishes the stored access token and the login-required flag as providers, and hands out a
 * callback that can raise the flag long after the build that made it.
 */
#include "core/settings/auth_token_provider.h"

#include <memory>

#include "core/di/container.h"
#include "core/settings/settings_repository_provider.h"

namespace vorelune {

namespace {

std::optional<QString> readAuthToken(di::Ref& ref) {
    return ref.watch(settingsRepositoryProvider)->authToken();
}

}  // namespace

const di::Provider<std::optional<QString>> authTokenProvider{
    [](di::Ref& ref) { return readAuthToken(ref); }, {.name = "authTokenProvider"}};

const di::StateProvider<bool> requireLoginProvider{[](di::Ref&) { return false; },
                                                   {.name = "requireLoginProvider"}};

std::function<void()> loginRequiredCallback(di::Ref& ref) {
    di::Container* container = &ref.container();
    std::weak_ptr<const void> lifetime = container->lifetime();
    return [container, lifetime] {
        // The container is held by raw pointer, so the lifetime check must come first:
        // isDisposed() may be called only while the object exists.
        if (lifetime.expired() || container->isDisposed()) {
            return;
        }
        container->read(requireLoginProvider.notifier()).setState(true);
    };
}

}  // namespace vorelune
