#pragma once

#include <QString>
#include <coroutine>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "core/settings/preferences_store.h"

namespace vorelune::test {

// In-memory preferences. Writes complete at once unless they are held, which
// lets a test look at the store between a write's start and its completion.
class FakePreferencesStore final : public PreferencesStore {
public:
    using Value = std::variant<QString, qint64>;

    // One write or removal (no value), in call order.
    struct Write {
        QString key;
        std::optional<Value> value;
        bool operator==(const Write&) const = default;
    };

    FakePreferencesStore() = default;
    // Held writes never complete once the store is gone: release them first.
    ~FakePreferencesStore() override = default;
    FakePreferencesStore(const FakePreferencesStore&) = delete;
    FakePreferencesStore& operator=(const FakePreferencesStore&) = delete;

    // A value already stored before the test starts; not recorded as a write.
    void seed(const QString& key, Value value) { values_[key] = std::move(value); }

    bool contains(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    QCoro::Task<> setString(QString key, QString value) override;
    QCoro::Task<> setInt(QString key, qint64 value) override;
    QCoro::Task<> remove(QString key) override;

    // From now on writes wait until released.
    void holdWrites() { holding_ = true; }
    // Completes the held writes in call order and stops holding.
    void releaseWrites();
    // Completes the oldest held write only; later writes stay held.
    void releaseNext();
    int heldWrites() const { return static_cast<int>(held_.size()); }

    const std::vector<Write>& writes() const { return writes_; }
    const std::map<QString, Value>& values() const { return values_; }

private:
    struct Gate {
        FakePreferencesStore* store;
        bool await_ready() const noexcept { return !store->holding_; }
        void await_suspend(std::coroutine_handle<> handle) { store->held_.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::map<QString, Value> values_;
    std::vector<Write> writes_;
    bool holding_ = false;
    std::vector<std::coroutine_handle<>> held_;
};

}  // namespace vorelune::test
