#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/di/element.h"

namespace vorelune::di::test {

// Collects (previous, next) pairs from a listener.
template <class V>
struct Recorder {
    std::vector<std::pair<std::optional<V>, V>> calls;
    ListenCallback<V> callback() {
        return [this](const std::optional<V>& previous, const V& next) {
            calls.emplace_back(previous, next);
        };
    }
};

// An ordered trace of what factories and dispose callbacks did.
inline std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace vorelune::di::test
