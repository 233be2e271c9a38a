#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "core/api/api_exception.h"
#include "core/api/http_client.h"
#include "core/api/http_client_provider.h"
#include "core/session/auth_refresh_service.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "support/fake_preferences_store.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

namespace vorelune::test {

using Json = nlohmann::ordered_json;
using Ms = std::chrono::milliseconds;

inline constexpr qint64 kNow = 1'700'000'000'000;

// How a call through the chain ended, and the clock jumps it needed.
template <typename T>
struct ChainRun {
    std::unique_ptr<T> value;
    std::exception_ptr error;
    std::vector<Ms> waits;

    HttpFailure failure() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const HttpFailure& failure) {
            return failure;
        } catch (...) {
        }
        throw NoFailure();
    }
    // The text form of the ApiException the call failed with.
    QString apiError() const {
        const auto api = resolveApiException(error);
        return api ? api->toString() : QStringLiteral("<none>");
    }
};

// Runs `task` with real I/O, jumping the virtual clock over short waits (the
// retry back-off) but never over a time-out, which are all seconds long.
template <typename T>
ChainRun<T> runChain(VirtualClock& clock, QCoro::Task<T> task,
                     std::chrono::milliseconds timeout = 10s) {
    struct State {
        ChainRun<T> run;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            state->run.value = std::make_unique<T>(co_await std::move(task));
        } catch (...) {
            state->run.error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), state);
    auto shortWaitPending = [&clock] {
        const auto next = clock.nextDueIn();
        return next && *next <= Ms(1000);
    };
    QDeadlineTimer deadline(timeout);
    while (!state->done) {
        const Ms remaining(std::max<qint64>(deadline.remainingTime(), 0));
        if (!processUntil([&] { return state->done || shortWaitPending(); }, remaining)) {
            throw TimedOut();
        }
        if (!state->done) {
            state->run.waits.push_back(*clock.nextDueIn());
            clock.advanceToNext();
        }
    }
    return std::move(state->run);
}

// The shared client's chain against a loopback server, with a stored session
// ("a0", "r0", ten minutes left) and counters for the callbacks.
class AuthChainTest : public ::testing::Test {
protected:
    static constexpr qint64 kMinute = 60'000;

    void SetUp() override {
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("a0"));
        store.seed(QStringLiteral("refresh_token"), QStringLiteral("r0"));
        store.seed(QStringLiteral("token_expires_at"), kNow + 10 * kMinute);
        service = AuthRefreshService::create(
            settings, [this] { ++tokensChanged; }, clock);
        client = createApiClient(settings, service, clock, [this] { ++loginCalls; });
    }

    int refreshPosts() const { return server.requestCount("POST", "/api/auth/refresh"); }
    bool sessionCleared() const {
        return !settings->authToken() && !settings->refreshToken() && !settings->tokenExpiresAt();
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kNow);
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    std::shared_ptr<AuthRefreshService> service;
    std::shared_ptr<HttpClient> client;
    int tokensChanged = 0;
    int loginCalls = 0;
};

inline Reply tokenReply(const char* accessToken, const char* refreshToken, int expiresIn = 3600) {
    return Reply::json({{"access_token", accessToken},
                        {"refresh_token", refreshToken},
                        {"expires_in", expiresIn}});
}

}  // namespace vorelune::test
