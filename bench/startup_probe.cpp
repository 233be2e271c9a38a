// The host program, quitting on the first frame drawn after the app's root
// view is in the window.
#include <QGuiApplication>
#include <QQuickItem>

#include "app_delegate.h"
#include "main_window.h"
#include "platform/scene_graph_backend.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    vorelune::host::AppDelegate::install(app);
    vorelune::chooseSceneGraphBackend(app.arguments());
    vorelune::host::MainWindow window;
    window.awakeFromNib();
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&window] {
        const QQuickItem* content = window.contentItem();
        // The controller's item holds the root view once the app has started.
        for (const QQuickItem* child : content->childItems()) {
            if (!child->childItems().isEmpty()) {
                QCoreApplication::quit();
                return;
            }
        }
    });
    return app.exec();
}
