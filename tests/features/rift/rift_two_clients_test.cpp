#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "features/rift/providers/rift_controller.h"
#include "support/async.h"
#include "support/demo_server_harness.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"

namespace vorelune::test {
namespace {

using Ms = std::chrono::milliseconds;

// One installation of the app: its own profile, sign-in, player and
// container, on the clock the test shares between them.
struct Device {
    Device(DemoServerHarness& demo, std::shared_ptr<VirtualClock> clock, const QString& id)
        : settings(std::make_shared<SettingsRepository>(store, *clock)) {
        const Tokens tokens = demo.signIn();
        store.seed(QStringLiteral("server_url"), demo.baseUrl());
        store.seed(QStringLiteral("rift_device_id"), id);
        await(settings->setAuthSession(settings->serverOrigin(),
                                       QString::fromStdString(tokens.access), tokens.expiresIn,
                                       QString::fromStdString(tokens.refresh)));
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 5);
        engine->durationOnReady = Ms(200000);
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
        sync = container->listen(riftPlaybackSyncProvider, [](const auto&, const auto&) {});
    }
    ~Device() {
        sync = {};
        container.reset();
    }

    CastController& rift() { return container->read(riftProvider.notifier()); }
    CastState state() { return container->read(riftProvider); }
    std::shared_ptr<Player> player() { return container->read(playerProvider); }
    QString currentId() const {
        const auto& item = handler->mediaItem();
        return item ? item->id : QString();
    }

    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings;
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
    di::Subscription sync;
};

// Two installations in one session of the demo server: the first to write
// hosts, the second follows it within a poll and a trailing write.
TEST(RiftTwoClients, FollowerPlaysWhatTheHostPlays) {
    DemoServerHarness demo;
    ASSERT_TRUE(demo.start({"--rift-role", "host"}));
    auto clock = std::make_shared<VirtualClock>();
    Device host(demo, clock, QStringLiteral("bureau"));
    Device follower(demo, clock, QStringLiteral("cuisine"));
    const QString session = QStringLiteral("demo-session");

    // The catalogue's first three tracks, as the host's screens would give them.
    const auto bearer = host.settings->authToken()->toStdString();
    const Json listing = demo.get("/api/vorelune/apps/v2/catalog/tracks", bearer).json();
    QList<Track> tracks;
    for (int i = 0; i < 3; ++i) {
        tracks.append(Track::fromJson(listing["data"][i]));
    }

    await(host.rift().join(session));
    ASSERT_TRUE(processUntil([&] { return host.state().role == "host"; }));
    await(follower.rift().join(session));
    ASSERT_TRUE(processUntil([&] { return follower.state().role.has_value(); }));
    EXPECT_EQ(follower.state().role, "listener");
    EXPECT_TRUE(follower.state().sessionCode->startsWith("RIFT-"));

    // The host starts the second track of a queue: within the trailing write
    // (550 ms) and a poll (2 s), the follower plays it from the same queue.
    clock->advance(Ms(3000));
    await(host.player()->playFromQueue(tracks, 1));
    const auto followed = [&](const QString& id, bool playing) {
        for (int step = 0; step < 6; ++step) {
            clock->advance(Ms(500));
            if (processUntil(
                    [&] {
                        return follower.currentId() == id &&
                               follower.handler->playbackState().playing == playing;
                    },
                    Ms(1500))) {
                return step < 6;
            }
        }
        return false;
    };
    ASSERT_TRUE(followed(tracks[1].id(), true));
    EXPECT_EQ(follower.handler->queue().size(), 3);

    // Pausing and the next track reach the follower the same way.
    clock->advance(Ms(3000));
    await(host.player()->pause());
    ASSERT_TRUE(followed(tracks[1].id(), false));
    clock->advance(Ms(3000));
    await(host.player()->skipToNext());
    await(host.player()->play());
    ASSERT_TRUE(followed(tracks[2].id(), true));

    // The host never followed anyone.
    EXPECT_EQ(host.state().role, "host");
    EXPECT_EQ(host.currentId(), tracks[2].id());
}

}  // namespace
}  // namespace vorelune::test
