#pragma once

#include <QString>

#include <QQuickWindow>

#include "platform/plugin_registry.h"

namespace vorelune::plugins {

// Class names under which the host registers the platform services.
inline const QString kMediaSession = QStringLiteral("MediaSessionPlugin");
inline const QString kAudioSession = QStringLiteral("AudioSessionPlugin");
inline const QString kAudioPlayer = QStringLiteral("AudioPlayerPlugin");
inline const QString kPackageInfo = QStringLiteral("PackageInfoPlugin");
inline const QString kScreenInfo = QStringLiteral("ScreenInfoPlugin");
inline const QString kPreferences = QStringLiteral("PreferencesStorePlugin");
inline const QString kImageStore = QStringLiteral("ImageStorePlugin");
inline const QString kUrlLauncher = QStringLiteral("UrlLauncherPlugin");
inline const QString kWindowManager = QStringLiteral("WindowManagerPlugin");

// Each entry publishes its service on the registrar it is given. They may
// throw; the host registers them one by one.
void registerMediaSession(PluginRegistrar& registrar);
void registerAudioSession(PluginRegistrar& registrar);
void registerAudioPlayer(PluginRegistrar& registrar);
void registerPackageInfo(PluginRegistrar& registrar);
void registerScreenInfo(PluginRegistrar& registrar);
void registerPreferences(PluginRegistrar& registrar);
void registerImageStore(PluginRegistrar& registrar);
void registerUrlLauncher(PluginRegistrar& registrar);
// Wraps the host's main window.
void registerWindowManager(PluginRegistrar& registrar, QQuickWindow* window);

}  // namespace vorelune::plugins
