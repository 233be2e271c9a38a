#pragma once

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
