#pragma once

#include <QQuickWindow>
#include <memory>

#include "platform/view_controller.h"

namespace vorelune::host {

// The single main window. Its size and title at launch are the host's own;
// everything inside it belongs to the app.
class MainWindow : public QQuickWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Installs the app in the window and registers the plug-ins.
    void awakeFromNib();

private:
    std::unique_ptr<ViewController> viewController_;
};

}  // namespace vorelune::host
