#pragma once

#include <QString>
#include <coroutine>
#include <map>
#include <vector>

#include "platform/keychain.h"

namespace vorelune::test {

// An in-memory credential store that can be missing, refuse writes or
// removals, or keep every caller waiting until released (a silent D-Bus).
class FakeKeychain final : public Keychain {
public:
    std::map<QString, QString> entries;
    bool available = true;
    bool refuseWrites = false;
    bool refuseRemovals = false;
    bool silent = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await Wait{this};
        check();
        const auto it = entries.find(key);
        co_return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await Wait{this};
        check();
        if (refuseWrites) {
            throw KeychainError(QStringLiteral("write refused"));
        }
        entries[key] = value;
    }
    QCoro::Task<> remove(QString key) override {
        co_await Wait{this};
        check();
        if (refuseRemovals) {
            throw KeychainError(QStringLiteral("removal refused"));
        }
        entries.erase(key);
    }

    int waiting() const { return static_cast<int>(waiters_.size()); }
    // Lets every waiting caller go on (so that no coroutine is left hanging).
    void answer() {
        silent = false;
        for (auto handle : std::exchange(waiters_, {})) {
            handle.resume();
        }
    }

private:
    struct Wait {
        FakeKeychain* keychain;
        bool await_ready() const noexcept { return !keychain->silent; }
        void await_suspend(std::coroutine_handle<> handle) { keychain->waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void check() const {
        if (!available) {
            throw KeychainError(QStringLiteral("no backend"));
        }
    }

    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace vorelune::test
