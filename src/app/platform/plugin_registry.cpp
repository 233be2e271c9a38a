/*
 * Keeps one registrar per plug-in name and runs the registration entries on them. The map finds a
 * registrar by name, while a separate list remembers the order of creation, which the destructor
 * follows backwards.
 */
#include "platform/plugin_registry.h"

#include <cstdio>
#include <exception>

namespace vorelune {

PluginRegistry::~PluginRegistry() {
    // Services go in reverse order of registration: later plug-ins may use
    // earlier ones.
    for (auto it = order_.crbegin(); it != order_.crend(); ++it) {
        // Erasing the registrar destroys the service it owns.
        registrars_.erase(*it);
    }
}

PluginRegistrar& PluginRegistry::registrarForPlugin(const QString& className) {
    auto& slot = registrars_[className];
    // A new slot is null, so each name enters the order list once.
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(className);
        order_.append(className);
    }
    return *slot;
}

void PluginRegistry::registerPlugin(const QString& className,
                                    const std::function<void(PluginRegistrar&)>& registerEntry) {
    PluginRegistrar& registrar = registrarForPlugin(className);
    try {
        registerEntry(registrar);
    } catch (const std::exception& error) {
        registrar.setFailure(QString::fromUtf8(error.what()));
        std::fprintf(stderr,
                     "Plugin %s threw an error: %s. The app may not work as expected until you "
                     "remove this plugin.\n",
                     qUtf8Printable(className), error.what());
    }
}

// Also true after a failed registration, since the registrar is created before the entry runs.
bool PluginRegistry::hasPlugin(const QString& className) const {
    return registrars_.contains(className);
}

}  // namespace vorelune
