#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <exception>
#include <memory>

#include "core/api/api_exception.h"
#include "core/api/http_client_provider.h"
#include "core/http/http_client.h"
#include "core/session/auth_refresh_service.h"
#include "core/settings/settings_repository.h"
#include "core/utils/clock.h"
#include "support/fake_preferences_store.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"
#include "support/virtual_clock_run.h"

namespace vorelune::test {

using Json = nlohmann::json;
using Ms = std::chrono::milliseconds;

inline constexpr qint64 kNow = 1'700'000'000'000;

// How a call through the chain ended, and the clock jumps it needed.
template <typename T>
struct ChainRun : VirtualRun<T> {
    // The text form of the ApiException the call failed with.
    QString apiError() const {
        const auto api = resolveApiException(this->error);
        return api ? api->toString() : QStringLiteral("<none>");
    }
};

// Jumps the retry back-off (a second at most), never a time-out.
template <typename T>
ChainRun<T> runChain(VirtualClock& clock, QCoro::Task<T> task,
                     std::chrono::milliseconds timeout = 10s) {
    return runJumpingClock<ChainRun<T>>(clock, std::move(task), timeout, Ms(1000));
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
