/*
 * Shared support for the session tests: readable failure output, a way to hold a running
 * coroutine, token replies, and a fixture with a stored session. SessionTest points a fake store
 * at a loopback server and puts SettingsRepository on top, with a virtual clock that starts at
 * kNow. Tests seed the session, let the code under test talk to the server, then read the outcome
 * through the settings or the request count.
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>

#include "core/session/auth_refresh_result.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune {
inline void PrintTo(AuthRefreshResult result, std::ostream* out) {
    *out << toString(result).toStdString();
}
}  // namespace vorelune

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// its type: the global one for QString, vorelune for the enum above.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vorelune::test {

using Json = nlohmann::json;

inline constexpr qint64 kNow = 1'700'000'000'000;

// A task started now and looked at later; the event loop runs it meanwhile.
template <typename T>
class Launched {
public:
    explicit Launched(QCoro::Task<T> task) : state_(std::make_shared<State>()) {
        // The coroutine takes its task and state as parameters, which are copied into its frame.
        // Captures would live in the temporary lambda and be gone after the first suspension.
        // Sharing the state also lets a Launched object go away before its task ends.
        [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                state->value = std::make_unique<T>(co_await std::move(task));
            } catch (...) {
                // An exception is kept for result() to rethrow; done is set on either path, so a
                // failed task does not look like one still running.
                state->error = std::current_exception();
            }
            state->done = true;
        }(std::move(task), state_);
    }

    bool done() const { return state_->done; }
    // Runs the event loop until the task has ended, then gives its value.
    const T& result(std::chrono::milliseconds timeout = 10s) const {
        // The returned reference points into the shared state, so it must not outlive that. The
        // call can be repeated and gives the same value or exception.
        if (!processUntil([this] { return state_->done; }, timeout)) {
            throw TimedOut();
        }
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        return *state_->value;
    }

private:
    struct State {
        std::unique_ptr<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    std::shared_ptr<State> state_;
};

// A token answer as the server sends it.
inline Reply tokenReply(const char* accessToken, const char* refreshToken = nullptr,
                        Json expiresIn = 3600) {
    Json body{{"access_token", accessToken}};
    if (refreshToken) {
        body["refresh_token"] = refreshToken;
    }
    // Passing nullptr as the expiry makes it a JSON null, which leaves the field out of the
    // answer.
    if (!expiresIn.is_null()) {
        body["expires_in"] = expiresIn;
    }
    return Reply::json(body);
}

// A stored session against a loopback server, on virtual time.
class SessionTest : public ::testing::Test {
protected:
    static constexpr qint64 kMinute = 60'000;

    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }

    // Any of the three left out is not stored.
    void seedSession(std::optional<QString> accessToken, std::optional<QString> refreshToken,
                     std::optional<qint64> expiresInMs) {
        if (accessToken) {
            store.seed(QStringLiteral("auth_token"), *accessToken);
        }
        if (refreshToken) {
            store.seed(QStringLiteral("refresh_token"), *refreshToken);
        }
        if (expiresInMs) {
            // The offset may be negative: -5 * kMinute stores an expiry five minutes in the past.
            store.seed(QStringLiteral("token_expires_at"), clock->nowMs() + *expiresInMs);
        }
    }

    std::optional<qint64> storedExpiry() const {
        const auto expiry = settings->tokenExpiresAt();
        return expiry ? std::optional<qint64>(expiry->toMSecsSinceEpoch()) : std::nullopt;
    }

    int refreshPosts() const { return server.requestCount("POST", "/api/auth/refresh"); }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kNow);
    FakePreferencesStore store;
    // Declared last because it is built from the store and the clock, which must exist first and
    // be destroyed later.
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
};

}  // namespace vorelune::test
