#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/url_launcher.h"
#include "features/auth/data/sso_repository.h"
#include "features/auth/providers/sso_provider.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/recording_url_launcher.h"

namespace vorelune::test {

// Hands out the bytes it was given, in order, then the system's.
class ScriptedSecureRandom final : public SecureRandom {
public:
    explicit ScriptedSecureRandom(std::vector<QByteArray> draws) : draws_(std::move(draws)) {}
    QByteArray bytes(int count) override {
        if (draws_.empty()) {
            return SystemSecureRandom().bytes(count);
        }
        QByteArray next = draws_.front();
        draws_.erase(draws_.begin());
        return next;
    }

private:
    std::vector<QByteArray> draws_;
};

// The app's container (real shared client, virtual clock) against a
// loopback server, signed out.
class SsoTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;

    static inline const QString kStart = SsoRepository::kStartPath;
    static inline const QString kStatus = SsoRepository::kStatusPath;

    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    void TearDown() override { container.reset(); }

    void makeContainer(std::vector<di::Override> extra = {}) {
        std::vector<di::Override> overrides{
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(urlLauncherProvider, std::shared_ptr<UrlLauncher>(launcher)),
        };
        for (auto& o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<di::Container>(std::move(overrides));
    }

    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }
    // A start answer whose authorisation URL is on the loopback server.
    Reply startAnswer() const {
        return envelope({{"authorize_url", server.url("/sso/authorize?state=x").toStdString()}});
    }

    SsoController& sso() { return container->read(ssoProvider.notifier()); }
    SsoState state() { return container->read(ssoProvider); }

    // Starts a flow and waits until it has left "connecting".
    void startFlow() {
        await(sso().start());
        ASSERT_NE(state().phase, SsoPhase::connecting);
    }

    // Lets every poll under way finish, jumping the client's retry waits
    // (below a second) but never the 2 s poll.
    void settle() {
        auto retryWaitDue = [&] {
            const auto next = clock->nextDueIn();
            return next && *next < std::chrono::seconds(1);
        };
        while (true) {
            ASSERT_TRUE(processUntil([&] { return sso().pollsUnderWay() == 0 || retryWaitDue(); }));
            if (sso().pollsUnderWay() == 0) {
                return;
            }
            clock->advanceToNext();
        }
    }

    // One poll tick, and its request through to the end.
    void tick() {
        ASSERT_TRUE(sso().polling());
        clock->advance(*clock->nextDueIn());
        settle();
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<di::Container> container;
};

}  // namespace vorelune::test
