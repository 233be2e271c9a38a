#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

namespace vorelune {

// Prepares and shows the main window. Start-up awaits each step in turn.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Completes once the host has installed the app's content in the window.
    virtual QCoro::Task<> waitUntilReadyToShow() = 0;
    virtual QCoro::Task<> show() = 0;
};

// The main QQuickWindow created by the host.
class QuickWindowManager final : public WindowManager {
    Q_OBJECT
public:
    explicit QuickWindowManager(QQuickWindow* window, QObject* parent = nullptr);

    QQuickWindow* window() const { return window_; }
    // Called by the host when the window has woken with its content in place.
    void markReadyToShow();

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow() override;
    QCoro::Task<> show() override;

Q_SIGNALS:
    void readyToShow();

private:
    QPointer<QQuickWindow> window_;
    bool ready_ = false;
};

}  // namespace vorelune
