#include <QGuiApplication>

#include "app_delegate.h"
#include "main_window.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    vorelune::host::AppDelegate::install(app);
    vorelune::host::MainWindow window;
    window.awakeFromNib();
    return app.exec();
}
