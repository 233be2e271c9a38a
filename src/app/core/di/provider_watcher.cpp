#include "core/di/provider_watcher.h"

#include "core/di/errors.h"

namespace vorelune::di {

ProviderWatcher::ProviderWatcher(Container& container, QObject* parent)
    : QObject(parent), container_(&container), containerLifetime_(container.lifetime()) {}

ProviderWatcher::~ProviderWatcher() {
    clear();
}

Container& ProviderWatcher::container() const {
    if (containerLifetime_.expired()) {
        throw ContainerDisposedError();
    }
    return *container_;
}

void ProviderWatcher::clear() {
    // Moved out first: closing may drop providers whose dispose callbacks
    // reach back into this object.
    auto subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    subscriptions.clear();
}

void ProviderWatcher::bump() {
    ++revision_;
    Q_EMIT changed();
}

}  // namespace vorelune::di
