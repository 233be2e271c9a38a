/*
 * Applies the process-wide settings: whether closing the last window quits, then the names the
 * desktop sees.
 */
#include "app_delegate.h"

namespace vorelune::host {

void AppDelegate::install(QGuiApplication& app) {
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    app.setApplicationName(QStringLiteral("Vorelune"));
    app.setApplicationDisplayName(QStringLiteral("Vorelune"));
    app.setDesktopFileName(QStringLiteral("vorelune"));
}

}  // namespace vorelune::host
