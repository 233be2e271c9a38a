#include "core/http/stream_valve.h"

namespace vorelune {

void StreamValve::release() {
    if (!held_) {
        return;
    }
    held_ = false;
    // A listener may hold the valve again or unsubscribe while we run.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        if (listeners_.contains(id)) {
            listener();
        }
    }
}

int StreamValve::subscribe(std::function<void()> onRelease) {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(onRelease));
    return id;
}

void StreamValve::unsubscribe(int id) {
    listeners_.erase(id);
}

}  // namespace vorelune
