// Baseline for the start-up benchmark: a Material Qt Quick window that quits
// on its first frame.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

// Shows one dark rectangle loaded from inline QML and leaves the event loop once a frame has been
// swapped.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that imports Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls.Material
        Rectangle { anchors.fill: parent; color: Material.background; Material.theme: Material.Dark }
    )",
                      QUrl());
    QQuickWindow window;
    window.setTitle(QStringLiteral("Minimal"));
    window.resize(1280, 820);
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        return 1;
    }
    item->setParentItem(window.contentItem());
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit);
    window.show();
    const int rc = app.exec();
    // The visual parent does not own the item, so it is deleted here, while window and engine
    // still exist.
    delete item;
    return rc;
}
