#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/virtual_clock_run.h"

namespace vorelune::test {

using Ms = std::chrono::milliseconds;

// The app's container (real shared client and catalogue client) against a
// loopback server, on a virtual clock.
class CatalogTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;

    static QString apiPath(const QString& rest) {
        return QStringLiteral("/api/vorelune/apps/v2") + rest;
    }
    static QString lyricsPath(const QString& trackId) {
        return QStringLiteral("/api/vorelune/apps/v2/catalog/tracks/%1/lyrics").arg(trackId);
    }
    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }

    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    void TearDown() override {
        container.reset();
        finishPendingWork(*clock);
    }

    // Jumps the retry waits (under a second), never a request time-out.
    template <typename T>
    ClockedRun<T> runRetrying(QCoro::Task<T> task) {
        return runJumpingClock<ClockedRun<T>>(*clock, std::move(task), std::chrono::seconds(10),
                                              Ms(999));
    }

    // Keeps a provider watched, as a screen showing it does.
    template <typename H>
    di::Subscription show(const H& handle) {
        return container->listen(handle, [](const auto&, const auto&) {});
    }

    // The provider's value once it is no longer loading, jumping the retry
    // waits (never a request time-out). The provider must be watched.
    template <typename H>
    typename H::Value settled(const H& handle) {
        auto done = [&] { return !container->read(handle).isLoading(); };
        for (;;) {
            const bool stopped = processUntil([&] {
                const auto next = clock->nextDueIn();
                return done() || (next && *next < Ms(1000));
            });
            if (!stopped) {
                ADD_FAILURE() << "still loading";
                break;
            }
            if (done()) {
                break;
            }
            clock->advanceToNext();
        }
        return container->read(handle);
    }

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
