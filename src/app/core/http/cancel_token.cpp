#include "core/http/cancel_token.h"

namespace vorelune {

void CancelToken::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    // A listener may unsubscribe others while we run: work on a copy.
    auto listeners = std::move(listeners_);
    listeners_.clear();
    for (auto& [id, listener] : listeners) {
        listener();
    }
}

int CancelToken::subscribe(std::function<void()> onCancel) {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(onCancel));
    return id;
}

void CancelToken::unsubscribe(int id) {
    listeners_.erase(id);
}

}  // namespace vorelune
