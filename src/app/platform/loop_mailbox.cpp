#include "platform/loop_mailbox.h"

#include <QThread>

namespace vorelune {

bool LoopMailbox::post(std::function<void()> work) {
    // Held while posting: close() cannot return, and the target go, meanwhile.
    std::lock_guard lock(mutex_);
    if (!target_) {
        return false;
    }
    QMetaObject::invokeMethod(target_, std::move(work), Qt::QueuedConnection);
    return true;
}

void LoopMailbox::close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

bool LoopMailbox::onLoopThread() const {
    std::lock_guard lock(mutex_);
    return target_ && target_->thread() == QThread::currentThread();
}

}  // namespace vorelune
