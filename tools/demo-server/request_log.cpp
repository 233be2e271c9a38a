/*
 * Holds answered requests in a bounded queue behind a mutex and counts the ones pushed out, so a
 * reader of the JSON can tell when the list is incomplete.
 */
#include "request_log.h"

namespace vorelune::demo {

void RequestLog::add(LoggedRequest entry) {
    std::lock_guard lock(mutex_);
    // Making room before the push keeps the limit exact: with 20000 entries held, the next one
    // evicts the oldest and adds 1 to dropped_.
    if (entries_.size() == kCapacity) {
        entries_.pop_front();
        ++dropped_;
    }
    entries_.push_back(std::move(entry));
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    dropped_ = 0;
}

Json RequestLog::toJson() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& e : entries_) {
        list.push_back({{"at", isoUtc(e.atMs)},
                        {"method", e.method},
                        {"path", e.path},
                        {"status", e.status},
                        {"authorization", e.authorization},
                        {"fault", e.fault.empty() ? Json(nullptr) : Json(e.fault)},
                        {"origin", e.origin}});
    }
    return {{"requests", std::move(list)}, {"dropped", dropped_}};
}

}  // namespace vorelune::demo
