#include "platform/plugins.h"

#include "platform/audio_backend.h"
#include "platform/audio_session.h"
#include "platform/image_disk_cache.h"
#include "platform/media_session.h"
#include "platform/package_info.h"
#include "platform/preferences_service.h"
#include "platform/screen_info.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"

namespace vorelune::plugins {

void registerMediaSession(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<MediaSession>());
}

void registerAudioSession(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<AudioSession>());
}

void registerAudioPlayer(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<AudioBackend>());
}

void registerPackageInfo(PluginRegistrar& registrar) { registrar.publish(PackageInfo::fromBuild()); }

void registerScreenInfo(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<ScreenInfo>());
}

void registerPreferences(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<PreferencesService>());
}

void registerImageStore(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<ImageDiskCache>());
}

void registerUrlLauncher(PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<DesktopUrlLauncher>());
}

void registerWindowManager(PluginRegistrar& registrar, QQuickWindow* window) {
    registrar.publish(std::make_unique<QuickWindowManager>(window));
}

}  // namespace vorelune::plugins
