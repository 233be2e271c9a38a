#include "generated_plugin_registrant.h"

#include "platform/plugins.h"

namespace vorelune::host {

void registerGeneratedPlugins(PluginRegistry& registry, QQuickWindow* window) {
    // A plug-in that fails is reported by the registry and the others go on.
    using namespace plugins;
    registry.registerPlugin(kPreferences, registerPreferences);
    registry.registerPlugin(kCoverImages, registerCoverImages);
    registry.registerPlugin(kUrlLauncher, registerUrlLauncher);
    registry.registerPlugin(kCast, registerCast);
    registry.registerPlugin(kWindowManager, [window](PluginRegistrar& registrar) {
        registerWindowManager(registrar, window);
    });
}

}  // namespace vorelune::host
