// GCC 12 at -O2 sees the container's moved-from previous value as maybe
// uninitialized when its value elements are instantiated here; a false positive.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "core/api/http_client_provider.h"

#include <gtest/gtest.h>

#include "auth_chain_support.h"
#include "core/api/auth_refresh_interceptor.h"
#include "core/api/retry_interceptor.h"
#include "core/api/vorelune_interceptor.h"
#include "core/di/container.h"
#include "core/session/auth_refresh_service_provider.h"
#include "core/session/session_controller.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"

using namespace vorelune;
using namespace vorelune::test;

namespace {

// Builds the client through the app's providers instead of by hand. The container gets the
// fixture's settings and clock, so the providers work on the same store that the tests seed and
// inspect.
class HttpClientProviderTest : public AuthChainTest {
protected:
    void SetUp() override {
        AuthChainTest::SetUp();
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
    }
    // Ends the container while the server, clock and store it works with still exist. A test that
    // has already reset it loses nothing, as a second reset does nothing.
    void TearDown() override { container.reset(); }

    std::unique_ptr<di::Container> container;
};

TEST_F(HttpClientProviderTest, BuildsTheSharedClientFromTheSettings) {
    // Typed as a user might: the spaces are trimmed and https is put in front because no scheme is
    // given, while the final slash stays.
    store.seed("server_url", QStringLiteral(" 127.0.0.1:%1/ ").arg(server.port()));
    const auto client = container->read(httpClientProvider);
    const auto& options = client->options();
    EXPECT_EQ(options.baseUrl, QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));
    EXPECT_EQ(options.headers.value("Accept"), QByteArray("application/json"));
    EXPECT_EQ(options.connectTimeout, 5000ms);
    EXPECT_EQ(options.receiveTimeout, 30000ms);
    EXPECT_EQ(options.sendTimeout, 0ms);

    const auto& chain = client->interceptors();
    // The order matters as well as the set: auth, then retry, then envelope. The size is asserted
    // first because the elements are indexed below.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_TRUE(dynamic_cast<AuthRefreshInterceptor*>(chain[0].get()));
    EXPECT_TRUE(dynamic_cast<RetryInterceptor*>(chain[1].get()));
    EXPECT_TRUE(dynamic_cast<VoreluneInterceptor*>(chain[2].get()));
    EXPECT_EQ(container->read(httpClientProvider), client);
}

TEST_F(HttpClientProviderTest, RebuiltOnlyWhenInvalidated) {
    const auto first = container->read(httpClientProvider);
    // A new token does not concern the client: it reads the store per request.
    await(settings->setAuthSession(settings->serverOrigin(), QStringLiteral("a1"), 600,
                                   QStringLiteral("r1")));
    container->invalidate(authTokenProvider);
    EXPECT_EQ(container->read(httpClientProvider), first);

    // A saved server URL takes effect once the provider is invalidated.
    await(settings->setServerUrl(QStringLiteral("https://other.example")));
    EXPECT_EQ(container->read(httpClientProvider), first);
    container->invalidate(httpClientProvider);
    const auto second = container->read(httpClientProvider);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->options().baseUrl, QStringLiteral("https://other.example"));
    // The old client keeps its address, so whoever still holds it goes on talking to the old
    // server.
    EXPECT_EQ(first->options().baseUrl, server.baseUrl());
}

TEST_F(HttpClientProviderTest, LoginFlagAndTokenFollowTheChain) {
    const auto client = container->read(httpClientProvider);
    // Reading it now makes the provider hold a0, so the later a1 shows that the refresh renewed a
    // value already read.
    EXPECT_EQ(container->read(authTokenProvider), QStringLiteral("a0"));

    // A refresh made for a 401 reaches authTokenProvider.
    server.onSequence("GET", "/api/vorelune/apps/v2/albums",
                      {Reply::empty(401), Reply::json({{"ok", true}, {"data", 1}})});
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1"));
    ASSERT_TRUE(
        runChain(*clock, client->get(QStringLiteral("/api/vorelune/apps/v2/albums"))).value);
    EXPECT_EQ(container->read(authTokenProvider), QStringLiteral("a1"));
    EXPECT_FALSE(container->read(requireLoginProvider));

    // A refused one ends the session and raises the flag.
    server.on("GET", "/api/vorelune/apps/v2/albums", Reply::empty(401));
    server.on("POST", "/api/auth/refresh", Reply::empty(401));
    // The result is dropped, as only the effects on the providers matter here.
    runChain(*clock, client->get(QStringLiteral("/api/vorelune/apps/v2/albums")));
    EXPECT_EQ(container->read(authTokenProvider), std::nullopt);
    EXPECT_TRUE(container->read(requireLoginProvider));
}

// The client's callbacks lead back to a container that is gone by the time the 401 arrives. The
// call still has to finish, and the session is still cleared through the shared settings.
TEST_F(HttpClientProviderTest, RequestsOnAClientThatOutlivesTheContainerStillEnd) {
    const auto client = container->read(httpClientProvider);
    server.on("GET", "/api/vorelune/apps/v2/albums", Reply::empty(401).delayHeaders(100ms));
    server.on("POST", "/api/auth/refresh", Reply::empty(401));
    // The call starts here, and no event is handled before the reset, so the delayed answer surely
    // comes after it.
    auto task = client->get(QStringLiteral("/api/vorelune/apps/v2/albums"));
    container.reset();
    const auto run = runChain(*clock, std::move(task));
    EXPECT_EQ(run.apiError(), QStringLiteral("Unauthorized"));
    EXPECT_TRUE(sessionCleared());
}

TEST_F(HttpClientProviderTest, KeepAliveTimerJoinsARefreshARequestStarted) {
    // Thirty seconds left is short enough for both the request and the keep-alive timer to want a
    // refresh.
    store.seed("token_expires_at", kNow + 30'000);
    server.on("POST", "/api/auth/refresh", tokenReply("a1", "r1").delayHeaders(200ms));
    server.on("GET", "/api/vorelune/apps/v2/albums", Reply::json({{"ok", true}, {"data", 1}}));
    container->read(sessionKeepAliveProvider);
    EXPECT_EQ(clock->nextDueIn(), 0ms);

    // The request starts the refresh; the keep-alive timer, due at once, fires
    // while it is under way and takes its result.
    const auto client = container->read(httpClientProvider);
    const auto run = runChain(*clock, client->get(QStringLiteral("/api/vorelune/apps/v2/albums")));
    ASSERT_TRUE(run.value);
    // The single jump of 0 ms is the keep-alive timer firing during the request.
    EXPECT_EQ(run.waits, std::vector<Ms>{0ms});
    EXPECT_EQ(refreshPosts(), 1);
    EXPECT_EQ(server.lastRequest()->header("Authorization"), QByteArray("Bearer a1"));
    EXPECT_EQ(container->read(authTokenProvider), QStringLiteral("a1"));
    // The timer has armed itself again, once, for the new token.
    EXPECT_EQ(clock->pendingTimers(), 1);
    // The new token lasts 3600 s and the timer fires 45 s before its end: 3,600,000 - 45,000 =
    // 3,555,000 ms.
    EXPECT_EQ(clock->nextDueIn(), 3600'000ms - 45'000ms);
}

}  // namespace
