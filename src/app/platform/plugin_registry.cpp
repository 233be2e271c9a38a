#include "platform/plugin_registry.h"

namespace vorelune {

PluginRegistry::~PluginRegistry() {
    // Services go in reverse order of registration: later plug-ins may use
    // earlier ones.
    for (auto it = order_.crbegin(); it != order_.crend(); ++it) {
        registrars_.erase(*it);
    }
}

PluginRegistrar& PluginRegistry::registrarForPlugin(const QString& className) {
    auto& slot = registrars_[className];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(className);
        order_.append(className);
    }
    return *slot;
}

bool PluginRegistry::hasPlugin(const QString& className) const {
    return registrars_.contains(className);
}

}  // namespace vorelune
