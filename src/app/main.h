#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vorelune {

class PluginRegistry;
class ViewController;

// The app's entry point, called by the view controller once the host has
// installed it: runs the start-up sequence and shows the root view. A failure
// before the root view is shown ends the program with status 1.
void startApp(ViewController& controller);

// The start-up sequence itself; completes once the root view is in the window.
QCoro::Task<> appMain(ViewController& controller);

// Binds the platform services the app reaches directly (file locations,
// preferences, image store, URL launcher), one at a time. Each failure prints
// one line naming the plug-in and start-up goes on; returns the failed names.
QStringList registerPlatformPlugins(PluginRegistry& registry);

}  // namespace vorelune
