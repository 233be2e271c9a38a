#include "core/settings/auth_token_provider.h"

#include <memory>

#include "core/di/container.h"
#include "core/settings/settings_repository_provider.h"

namespace vorelune {

std::optional<QString> readAuthToken(di::Ref& ref) {
    return ref.watch(settingsRepositoryProvider)->authToken();
}

std::function<void()> loginRequiredCallback(di::Ref& ref) {
    di::Container* container = &ref.container();
    std::weak_ptr<const void> lifetime = container->lifetime();
    return [container, lifetime] {
        if (lifetime.expired() || container->isDisposed()) {
            return;
        }
        container->read(requireLoginProvider.notifier()).setState(true);
    };
}

}  // namespace vorelune
