/*
 * Reads the bootstrap config through the app's container and counts the server's requests to tell
 * a kept value from a new fetch. A step swaps the server's answer, invalidates a provider, then
 * lets settled() run the event loop until the result is in. The api_version climbs from 2 to 4, so
 * a stale value cannot pass for a fresh one.
 */
#include "features/bootstrap/providers/bootstrap_provider.h"

#include <gtest/gtest.h>

#include "bootstrap_test_fixture.h"
#include "core/api/api_exception.h"

namespace vorelune::test {
namespace {

class BootstrapProviderTest : public BootstrapTest {
protected:
    // The provider's value once it is no longer loading.
    di::AsyncValue<BootstrapConfig> settled() {
        // A time-out is reported with EXPECT because ASSERT returns void and cannot be used in a
        // function that returns a value.
        const bool done =
            processUntil([&] { return !container->read(bootstrapProvider).isLoading(); });
        EXPECT_TRUE(done);
        return container->read(bootstrapProvider);
    }
};

TEST_F(BootstrapProviderTest, FetchesOnceAndAgainWhenAskedOrRebuilt) {
    server.on("GET", kPath, envelope({{"api_version", "2"}}));
    const auto first = settled();
    ASSERT_TRUE(first.isData());
    EXPECT_EQ(first.requireValue().apiVersion(), "2");
    EXPECT_EQ(server.requestCount("GET", kPath), 1);

    // Kept: reading again asks nothing.
    EXPECT_TRUE(settled().isData());
    EXPECT_EQ(server.requestCount("GET", kPath), 1);

    // The splash screen's retry.
    server.on("GET", kPath, envelope({{"api_version", "3"}}));
    container->invalidate(bootstrapProvider);
    EXPECT_EQ(settled().requireValue().apiVersion(), "3");
    EXPECT_EQ(server.requestCount("GET", kPath), 2);

    // A new shared client (new server URL, sign-in) fetches again.
    server.on("GET", kPath, envelope({{"api_version", "4"}}));
    container->invalidate(httpClientProvider);
    EXPECT_EQ(settled().requireValue().apiVersion(), "4");
    EXPECT_EQ(server.requestCount("GET", kPath), 3);
}

TEST_F(BootstrapProviderTest, HoldsTheFailureForTheSplashScreen) {
    // Nothing here moves the virtual clock, so this has to be a failure that is not retried; a 503
    // would leave settled() waiting on a backoff.
    server.on("GET", kPath, Reply::empty(404));
    const auto value = settled();
    ASSERT_TRUE(value.isError());
    EXPECT_EQ(userMessage(value.error()), QStringLiteral("Ressource introuvable."));

    server.on("GET", kPath, envelope(Json::object()));
    container->invalidate(bootstrapProvider);
    EXPECT_EQ(settled().requireValue(), BootstrapConfig::defaults());
}

}  // namespace
}  // namespace vorelune::test
