#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "core/api/http_client_provider.h"
#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

using Ms = std::chrono::milliseconds;

// How a call ended, and the waits it went through on the virtual clock.
template <typename T>
struct TimedRun {
    std::unique_ptr<T> value;
    std::exception_ptr error;
    std::vector<Ms> waits;

    template <typename E>
    bool failedWith() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// Runs `task` with real I/O, jumping the virtual clock over the retry waits
// (under a second) but never over a request time-out (seconds long).
template <typename T>
TimedRun<T> runRetrying(VirtualClock& clock, QCoro::Task<T> task, Ms timeout = 10s) {
    struct State {
        TimedRun<T> run;
        bool done = false;
    };
    // Shared: a run that times out leaves its coroutine writing into live memory.
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            state->run.value = std::make_unique<T>(co_await std::move(task));
        } catch (...) {
            state->run.error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    auto retryWaitPending = [&clock] {
        const auto next = clock.nextDueIn();
        return next && *next < Ms(1000);
    };
    QDeadlineTimer deadline(timeout);
    while (!state->done) {
        const Ms remaining(std::max<qint64>(deadline.remainingTime(), 0));
        if (!processUntil([&] { return state->done || retryWaitPending(); }, remaining)) {
            throw TimedOut();
        }
        if (!state->done) {
            state->run.waits.push_back(*clock.nextDueIn());
            clock.advanceToNext();
        }
    }
    return std::move(state->run);
}

// The app's container (real shared client) against a loopback server.
class BootstrapTest : public ::testing::Test {
protected:
    using Json = nlohmann::ordered_json;

    static inline const QString kPath = QStringLiteral("/api/vorelune/apps/v2/bootstrap");

    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    void TearDown() override { container.reset(); }

    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    std::unique_ptr<di::Container> container =
        std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
};

}  // namespace vorelune::test
