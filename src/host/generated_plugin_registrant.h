#pragma once

#include <QQuickWindow>

#include "platform/plugin_registry.h"

namespace vorelune::host {

// Registers the platform plug-ins that the app uses, in a fixed order, each
// under its class name.
void registerGeneratedPlugins(PluginRegistry& registry, QQuickWindow* window);

}  // namespace vorelune::host
