#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "wire_format.h"

namespace vorelune::demo {

struct LoggedRequest {
    std::int64_t atMs = 0;
    std::string method;
    std::string path;  // without the query: it may carry the sign-in state
    int status = 0;
    bool authorization = false;  // whether an Authorization header came, never its value
    std::string fault;           // the faults applied, or ""
    std::string origin;          // "api" or "store"
};

// The requests answered so far, for tests to read through the admin endpoint.
// Only the newest entries are kept. Thread-safe.
class RequestLog {
public:
    static constexpr size_t kCapacity = 20000;

    void add(LoggedRequest entry);
    void clear();
    Json toJson() const;

private:
    mutable std::mutex mutex_;
    std::deque<LoggedRequest> entries_;
    std::uint64_t dropped_ = 0;
};

}  // namespace vorelune::demo
