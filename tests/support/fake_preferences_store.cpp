/*
 * Each write changes the map and appends to the log first, and only then waits at the gate. A test
 * that holds writes therefore sees the new value while the writer is still suspended. The release
 * methods resume those writers on the caller's stack.
 */
#include "support/fake_preferences_store.h"

namespace vorelune::test {

bool FakePreferencesStore::contains(const QString& key) const {
    return values_.contains(key);
}

std::optional<QString> FakePreferencesStore::getString(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&it->second)) {
        return *text;
    }
    // Only a missing key reads as nullopt; a value stored under the other type throws.
    throw PreferenceTypeError(key, "a text");
}

std::optional<qint64> FakePreferencesStore::getInt(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<qint64>(&it->second)) {
        return *number;
    }
    throw PreferenceTypeError(key, "an integer");
}

QCoro::Task<> FakePreferencesStore::setString(QString key, QString value) {
    values_[key] = value;
    writes_.push_back({key, Value(value)});
    co_await Gate{this};
}

QCoro::Task<> FakePreferencesStore::setInt(QString key, qint64 value) {
    values_[key] = value;
    writes_.push_back({key, Value(value)});
    co_await Gate{this};
}

QCoro::Task<> FakePreferencesStore::remove(QString key) {
    values_.erase(key);
    // Logged even when the key was absent.
    writes_.push_back({key, std::nullopt});
    co_await Gate{this};
}

void FakePreferencesStore::releaseWrites() {
    // Cleared before any resume, so a write started by a resumed coroutine passes the gate.
    holding_ = false;
    // A released writer may start the next write: it is not held any more.
    const auto released = std::exchange(held_, {});
    for (auto handle : released) {
        handle.resume();
    }
}

void FakePreferencesStore::releaseNext() {
    if (held_.empty()) {
        return;
    }
    const auto handle = held_.front();
    // Taken out before the resume, because the resumed coroutine may start another held write and
    // change held_.
    held_.erase(held_.begin());
    handle.resume();
}

}  // namespace vorelune::test
