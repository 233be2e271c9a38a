#include "platform/view_controller.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <cstdio>

namespace vorelune {

namespace {

// Qt Quick registers its QML types, the Accessible attached type among them,
// when a document first imports QtQuick. It resolves that attached type once
// per process and keeps the answer: with accessibility on, the first item
// resized asks for it, and if that comes before the first import (the window
// shown and resized while the root view is still loading) the answer is
// "none" and every item's accessible name reads empty for the rest of the run.
// Accessibility turns on whenever the event loop finds an assistive technology
// on the bus, so the import is done here, before the loop first turns.
void importQtQuick(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem {}", QUrl());
    if (!component.isReady()) {
        std::fprintf(stderr, "Vorelune: QtQuick could not be imported: %s\n",
                     qUtf8Printable(component.errorString()));
    }
}

}  // namespace

ViewController::ViewController(Entry entry, QObject* parent)
    : QObject(parent), engine_(std::make_unique<QQmlEngine>()) {
    // Views import the app's own module ("import Vorelune"), compiled into
    // the library under this prefix.
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    importQtQuick(*engine_);
    content_ = new QQuickItem;
    QQmlEngine::setObjectOwnership(content_, QQmlEngine::CppOwnership);
    // Queued: the host finishes waking the window and registers the plug-ins
    // before the app runs.
    QMetaObject::invokeMethod(
        this, [this, entry = std::move(entry)] { entry(*this); }, Qt::QueuedConnection);
}

ViewController::~ViewController() {
    // The root view binds to the app's objects, which hold the container;
    // items created by the engine go before the engine itself.
    delete rootView_;
    app_.reset();
    delete content_;
}

void ViewController::setApp(std::unique_ptr<QObject> app, QQuickItem* rootView) {
    app_ = std::move(app);
    rootView_ = rootView;
}

void ViewController::attachToWindow(QQuickWindow* window) {
    window_ = window;
    content_->setParentItem(window->contentItem());
    content_->setSize(window->contentItem()->size());
    auto resize = [this] {
        if (window_ && content_) {
            content_->setSize(window_->contentItem()->size());
        }
    };
    connect(window->contentItem(), &QQuickItem::widthChanged, content_, resize);
    connect(window->contentItem(), &QQuickItem::heightChanged, content_, resize);
}

void ViewController::fail(const QString& reason) {
    std::fprintf(stderr, "Vorelune could not start: %s\n", qUtf8Printable(reason));
    QCoreApplication::exit(1);
}

}  // namespace vorelune
