#include "generated_plugin_registrant.h"

#include "platform/plugins.h"

#include <exception>

namespace vorelune::host {

namespace {
// A plug-in that fails leaves its registrar empty with the reason; the app
// reports it when it looks the service up, and the other plug-ins go on.
template <typename Register>
void attempt(PluginRegistry& registry, const QString& className, Register&& registerPlugin) {
    PluginRegistrar& registrar = registry.registrarForPlugin(className);
    try {
        registerPlugin(registrar);
    } catch (const std::exception& error) {
        registrar.setFailure(QString::fromUtf8(error.what()));
    }
}
}  // namespace

void registerGeneratedPlugins(PluginRegistry& registry, QQuickWindow* window) {
    using namespace plugins;
    attempt(registry, kMediaSession, registerMediaSession);
    attempt(registry, kAudioSession, registerAudioSession);
    attempt(registry, kAudioPlayer, registerAudioPlayer);
    attempt(registry, kPackageInfo, registerPackageInfo);
    attempt(registry, kScreenInfo, registerScreenInfo);
    attempt(registry, kPreferences, registerPreferences);
    attempt(registry, kImageStore, registerImageStore);
    attempt(registry, kUrlLauncher, registerUrlLauncher);
    attempt(registry, kWindowManager,
            [window](PluginRegistrar& registrar) { registerWindowManager(registrar, window); });
}

}  // namespace vorelune::host
