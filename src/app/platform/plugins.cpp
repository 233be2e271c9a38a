/*
 * Creates the platform services, one per function, and hands each to the registrar, which owns it
 * from then on. Nothing is published if a constructor throws.
 */
#include "platform/plugins.h"

#include "platform/cast/google_cast_service.h"
#include "platform/cover_network_cache.h"
#include "platform/preferences_service.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"

namespace vorelune::plugins {

void registerPreferences(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PreferencesService>());
}

void registerCoverImages(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<NetworkCoverImageCache>());
}

void registerUrlLauncher(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<DesktopUrlLauncher>());
}

// PluginRegistry::registerPlugin() passes only a registrar, so the caller has to bind the window,
// for instance in a lambda.
void registerWindowManager(PluginRegistrar& registrar, QQuickWindow* window) {
    registrar.publish(std::make_unique<QuickWindowManager>(window));
}

void registerCast(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<GoogleCastServiceFactory>());
}

}  // namespace vorelune::plugins
