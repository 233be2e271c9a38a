#include "main_window.h"

#include "generated_plugin_registrant.h"
#include "main.h"
#include "platform/plugins.h"
#include "platform/window_manager.h"

namespace vorelune::host {

MainWindow::MainWindow() {
    setTitle(QStringLiteral("Vorelune"));
    setMinimumSize(QSize(400, 560));
    resize(1280, 820);
    setColor(QColor(0x07, 0x10, 0x1e));
}

MainWindow::~MainWindow() {
    // The app's items live in this window's scene: remove them first.
    viewController_.reset();
}

void MainWindow::awakeFromNib() {
    // Order matters: the content must not resize the window, and the
    // plug-ins must be in place before the app (started by the controller on
    // the next event-loop turn) looks them up.
    viewController_ = std::make_unique<ViewController>(startApp);
    const QRect frame = geometry();
    viewController_->attachToWindow(this);
    setGeometry(frame);
    registerGeneratedPlugins(viewController_->registry(), this);
    // The window has woken: the app may show it now.
    if (auto* windows =
            viewController_->registry().find<QuickWindowManager>(plugins::kWindowManager)) {
        windows->markReadyToShow();
    }
}

}  // namespace vorelune::host
