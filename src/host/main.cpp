#include <QGuiApplication>

#include "app_delegate.h"
#include "main_window.h"
#include "platform/scene_graph_backend.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    vorelune::host::AppDelegate::install(app);
    // Before the first window: the renderer cannot change once one exists.
    vorelune::chooseSceneGraphBackend(app.arguments());
    vorelune::host::MainWindow window;
    window.awakeFromNib();
    return app.exec();
}
