#pragma once

#include <QGuiApplication>

namespace vorelune::host {

// Process-level answers the application object asks for.
class AppDelegate {
public:
    // Closing the main window ends the program.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    static bool applicationSupportsSecureRestorableState() { return true; }

    static void install(QGuiApplication& app);
};

}  // namespace vorelune::host
