#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

#include "app.h"
#include "shared/theme/theme_state.h"
#include "shared/views/router_view.h"
#include "shared/views/tinted_image_provider.h"
#include "shared/views/view_url.h"

namespace vorelune::test {

// The warnings Qt prints while it lives (debug and info lines aside), so that a
// view test can fail on any of them.
class CapturedWarnings {
public:
    CapturedWarnings() : previous_(qInstallMessageHandler(&record)) { active() = &messages; }
    ~CapturedWarnings() {
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    QString text() const { return messages.join(QLatin1Char('\n')); }

    QStringList messages;

private:
    static QStringList*& active() {
        static QStringList* list = nullptr;
        return list;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (active() && type != QtDebugMsg && type != QtInfoMsg) {
            active()->append(message);
        }
    }

    QtMessageHandler previous_;
};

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

// The pages of `routerView` drawn by the app's page stack, at `size` in
// `window`, which is shown; null (and a failed test) when the view does not load.
inline std::unique_ptr<QQuickItem> showPages(QQmlEngine& engine, QQuickWindow& window,
                                             RouterView& routerView, QSizeF size) {
    window.resize(size.toSize());
    QQmlComponent component(&engine, viewUrl(QStringLiteral("PageStack")));
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("pages"), QVariant::fromValue(routerView.pages())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    if (!view) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    view->setSize(size);
    window.show();
    return view;
}

// The app's root view over `app` in `window`, themed and shown; null (with a
// test failure) when it cannot be made.
inline std::unique_ptr<QQuickItem> showAppView(QQmlEngine& engine, QQuickWindow& window,
                                               VoreluneApp& app) {
    QQmlComponent component(&engine, viewUrl(QStringLiteral("VoreluneAppView")));
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&app))},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    if (!view) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    // Only once the view has imported the module that holds the singleton.
    app.bindTheme(ThemeState::of(engine));
    window.show();
    return view;
}

// The visible items under `root` whose accessible name is `name`, in tree
// order (accessibility must be active).
inline QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    collectItems(
        root,
        [&](QQuickItem* item) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            return item->isVisible() && accessible && accessible->isValid() &&
                   accessible->text(QAccessible::Name) == name;
        },
        found);
    return found;
}

// The app's root view over `app` in a window of its own at `size`, shown and
// exposed, with accessibility on so that items can be found by name. The view
// goes first, while the window is still shown.
class AppViewWindow {
public:
    AppViewWindow(VoreluneApp& app, QSize size) {
        prepareEngine(engine);
        window.resize(size);
        view = showAppView(engine, window, app);
        if (view && !QTest::qWaitForWindowExposed(&window)) {
            ADD_FAILURE() << "the window was never exposed";
        }
        QAccessible::setActive(true);
    }
    ~AppViewWindow() { release(); }
    AppViewWindow(const AppViewWindow&) = delete;
    AppViewWindow& operator=(const AppViewWindow&) = delete;

    // Takes the view away now, as the test's end would.
    void release() {
        if (view) {
            releaseView(view, window);
        }
    }
    // The visible items with that accessible name, anywhere in the window.
    QList<QQuickItem*> named(const QString& name) const {
        return itemsNamed(window.contentItem(), name);
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

}  // namespace vorelune::test
