/*
 * Supplies the theme tests with an app container whose preferences, clock and server are under the
 * test's control. SetUp puts the server's address into the store, and the container is built on
 * the first container() call.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

// The container of the app against a loopback server: real shared client,
// in-memory preferences, virtual clock (no request here waits on it).
class ThemeTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;

    static inline const QString kThemePath = QStringLiteral("/api/vorelune/apps/v2/theme");
    static inline const QString kBootstrapPath = QStringLiteral("/api/vorelune/apps/v2/bootstrap");

    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    // Tests also call this themselves to imitate a restart. A second call without a container in
    // between does nothing.
    void TearDown() override { container_.reset(); }

    // Builds a container when there is none, hence also after TearDown. Each one gets the same
    // settings object, so stored values outlast it.
    di::Container& container() {
        if (!container_) {
            container_ = std::make_unique<di::Container>(std::vector<di::Override>{
                di::overrideWithValue(settingsRepositoryProvider, settings),
                di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
        }
        return *container_;
    }

    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }

    std::optional<QString> storedThemeJson() const {
        const auto it = store.values().find(QStringLiteral("theme_json"));
        if (it == store.values().end()) {
            return std::nullopt;
        }
        // Throws std::bad_variant_access if something other than a string is stored.
        return std::get<QString>(it->second);
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    // Must stay below store and clock: members are initialised in order of declaration, and both
    // are needed here.
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);

private:
    std::unique_ptr<di::Container> container_;
};

}  // namespace vorelune::test
