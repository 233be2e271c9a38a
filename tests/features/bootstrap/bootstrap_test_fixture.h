/*
 * Sets up a container whose HTTP client talks to a loopback server while its retry waits run on a
 * virtual clock. Tests script the server, read providers from the container, and use runRetrying()
 * to drive a task through its backoffs without real delay.
 */
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <memory>

#include "core/api/http_client_provider.h"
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

// Jumps the retry waits (under a second), never a request time-out.
template <typename T>
ClockedRun<T> runRetrying(VirtualClock& clock, QCoro::Task<T> task, Ms timeout = 10s) {
    // The 999 ms limit lets the 250 and 500 ms backoffs be jumped, while a wait of a second or
    // more is left alone.
    return runJumpingClock<ClockedRun<T>>(clock, std::move(task), timeout, Ms(999));
}

// The app's container (real shared client) against a loopback server.
class BootstrapTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;

    static inline const QString kPath = QStringLiteral("/api/vorelune/apps/v2/bootstrap");

    // The container exists by now, but the URL must be in the store before a test first reads the
    // client.
    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    void TearDown() override { container.reset(); }

    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }

    // Members are initialised in this order: settings needs store and clock, and the container
    // needs settings and clock.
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
