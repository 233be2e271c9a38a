#pragma once

#include <QQuickWindow>
#include <QString>

#include "platform/plugin_registry.h"

namespace vorelune::plugins {

// Class names under which the host registers the platform services.
inline const QString kPreferences = QStringLiteral("PreferencesStorePlugin");
inline const QString kCoverImages = QStringLiteral("CoverImageCachePlugin");
inline const QString kUrlLauncher = QStringLiteral("UrlLauncherPlugin");
inline const QString kWindowManager = QStringLiteral("WindowManagerPlugin");
inline const QString kCast = QStringLiteral("GoogleCastPlugin");

// Each entry publishes its service on the registrar it is given. They may
// throw; the host registers them one by one (PluginRegistry::registerPlugin).
void registerPreferences(PluginRegistrar& registrar);
// The cover cache, on disk in the app's cache folder.
void registerCoverImages(PluginRegistrar& registrar);
void registerUrlLauncher(PluginRegistrar& registrar);
// Wraps the host's main window.
void registerWindowManager(PluginRegistrar& registrar, QQuickWindow* window);
// Google Cast: discovery on every suitable interface, sessions, the media proxy.
void registerCast(PluginRegistrar& registrar);

}  // namespace vorelune::plugins
