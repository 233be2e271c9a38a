#pragma once

#include <QQuickWindow>

#include "platform/plugin_registry.h"

namespace vorelune::host {

// Registers every platform plug-in, in a fixed order, each under its class name.
void registerGeneratedPlugins(PluginRegistry& registry, QQuickWindow* window);

}  // namespace vorelune::host
