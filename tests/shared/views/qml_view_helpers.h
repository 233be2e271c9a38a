#pragma once

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "shared/views/tinted_image_provider.h"

namespace vorelune::test {

// An engine that finds the app's QML module, as the app's own does.
inline void prepareEngine(QQmlEngine& engine) {
    // Once per process, before the first control is loaded.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    TintedImageProvider::install(engine);
}

// Deletes `view` while `window` is still shown and lets the window draw once
// more: the scene graph frees a deleted item's nodes (and their textures) on
// its next frame, and leaks them when the window goes first.
inline void releaseView(std::unique_ptr<QQuickItem>& view, QQuickWindow& window) {
    view.reset();
    window.update();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.grabWindow();
}

// The first item under `root` (itself included) with that object name.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Every item under `root` that `match` accepts, in tree order.
inline void collectItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& match,
                         QList<QQuickItem*>& out) {
    if (!root) {
        return;
    }
    if (match(root)) {
        out.append(root);
    }
    for (QQuickItem* child : root->childItems()) {
        collectItems(child, match, out);
    }
}

}  // namespace vorelune::test
