#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "platform/image_memory_cache.h"
#include "platform/plugin_registry.h"

namespace vorelune {

// Hosts the app inside a window: owns the QML engine, the plug-in registry the
// host fills, and the item the app's root view is placed in. Creating it
// starts the app on the next turn of the event loop, once the host has
// finished installing it and registering the plug-ins.
class ViewController : public QObject {
    Q_OBJECT
public:
    using Entry = std::function<void(ViewController&)>;

    // `entry` is the app's entry point, handed over by the host.
    explicit ViewController(Entry entry, QObject* parent = nullptr);
    ~ViewController() override;

    QQmlEngine& engine() { return *engine_; }
    PluginRegistry& registry() { return registry_; }
    ImageMemoryCache& imageCache() { return imageCache_; }

    // Makes this controller the window's content: its item fills the window.
    void attachToWindow(QQuickWindow* window);
    QQuickWindow* window() const { return window_; }
    QQuickItem* contentItem() const { return content_; }

    // Ends the program when the app could not start.
    void fail(const QString& reason);

    // Keeps what the app created for the rest of the run, and its root view.
    void setApp(std::unique_ptr<QObject> app, QQuickItem* rootView);
    QQuickItem* rootView() const { return rootView_; }
    QObject* app() const { return app_.get(); }

private:
    PluginRegistry registry_;
    ImageMemoryCache imageCache_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> content_;
    std::unique_ptr<QObject> app_;
    QPointer<QQuickItem> rootView_;
};

}  // namespace vorelune
