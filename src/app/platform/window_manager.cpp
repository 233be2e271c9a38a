/*
 * Lets start-up wait for the host's window and then show it. The window is held by a QPointer,
 * which turns null when the window is destroyed, so ensureInitialized and show can throw instead
 * of using a dead pointer.
 */
#include "platform/window_manager.h"

#include <qcoro/qcorosignal.h>

namespace vorelune {

QuickWindowManager::QuickWindowManager(QQuickWindow* window, QObject* parent)
    : WindowManager(parent), window_(window) {}

void QuickWindowManager::markReadyToShow() {
    if (!ready_) {
        // Set before the signal, so a waiter arriving during or after it returns at once instead
        // of missing it.
        ready_ = true;
        Q_EMIT readyToShow();
    }
}

QCoro::Task<> QuickWindowManager::ensureInitialized() {
    if (!window_) {
        throw std::runtime_error("the main window is gone");
    }
    co_return;
}

QCoro::Task<> QuickWindowManager::waitUntilReadyToShow() {
    if (!ready_) {
        co_await qCoro(this, &QuickWindowManager::readyToShow);
    }
}

QCoro::Task<> QuickWindowManager::show() {
    if (!window_) {
        throw std::runtime_error("the main window is gone");
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
    co_return;
}

}  // namespace vorelune
