#include "platform/view_controller.h"

#include <QCoreApplication>
#include <cstdio>

namespace vorelune {

ViewController::ViewController(Entry entry, QObject* parent)
    : QObject(parent), engine_(std::make_unique<QQmlEngine>()) {
    // Views import the app's own module ("import Vorelune"), compiled into
    // the library under this prefix.
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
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
