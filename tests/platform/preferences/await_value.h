#pragma once

#include <memory>

#include "platform/json_file_preferences_store.h"
#include "support/async.h"

namespace vorelune::test {

template <typename T>
QCoro::Task<> assignFrom(T* out, QCoro::Task<T> task) {
    *out = co_await std::move(task);
}

// Awaits a task whose result is default-constructible. await() on a
// unique_ptr or optional result trips GCC's maybe-uninitialized warning at
// -O2, so these tests go through here.
template <typename T>
T awaitValue(QCoro::Task<T> task) {
    T value{};
    await(assignFrom(&value, std::move(task)));
    return value;
}

inline std::unique_ptr<JsonFilePreferencesStore> openStore(
    Clock* clock, JsonFilePreferencesStore::Options options) {
    return awaitValue(JsonFilePreferencesStore::open(clock, std::move(options)));
}

}  // namespace vorelune::test
