/*
 * Sets up what the session tests share: a loopback server with catalogue and PATCH routes, a
 * seeded preferences store, a player over a fake engine, and the container that joins them. SetUp
 * prepares the server and the store but makes no container; a test first calls start(), with or
 * without a stored session. Time moves only when a test advances the virtual clock, while network
 * answers arrive through the Qt event loop, so the helpers pair a clock step with a wait. State
 * changes of the session provider are counted, and nextPoll() relies on that count.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "features/rift/providers/rift_controller.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

// The shared session controller of a container, against a loopback server, on
// the virtual clock, with a player over a fake engine that answers every load
// at once.
class RiftTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;
    using Ms = std::chrono::milliseconds;

    // `kind` picks the route family: sessionPath("s1", "sync") gives
    // /api/vorelune/apps/v2/sync/sessions/s1. The id goes in as it is, without percent-encoding.
    // Passing both values to one arg() call keeps a `%1` or `%2` inside the first from being
    // replaced by the second.
    static QString sessionPath(const QString& id, const char* kind = "rift") {
        return QStringLiteral("/api/vorelune/apps/v2/%1/sessions/%2")
            .arg(QString::fromLatin1(kind), id);
    }
    static QString statePath(const QString& id, const char* kind = "rift") {
        return sessionPath(id, kind) + QStringLiteral("/state");
    }
    static QString trackPath(const QString& id) {
        return QStringLiteral("/api/vorelune/apps/v2/catalog/tracks/") + id;
    }
    // Wraps a payload as a successful answer. Passing nullptr gives `"data": null`, which is still
    // a success.
    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }
    static Json trackJson(const QString& id) {
        return {{"id", id.toStdString()},
                {"title", ("Titre " + id).toStdString()},
                {"artist", "Artiste"},
                {"duration_ms", 240000}};
    }
    // A follower's document: the host plays `trackId` of `queue` at `position`.
    static Json followerDocument(const std::vector<std::string>& queue, const Json& trackId,
                                 double position = 0, bool playing = true,
                                 const char* repeat = "none", bool shuffle = false) {
        // This device is entry 0 of `participants`, and tests edit it by that index. `trackId` is
        // Json rather than a string so that null, meaning no track, can be passed too.
        return {{"code", "RIFT-AB12"},
                {"role", "listener"},
                {"participants",
                 Json::array({{{"device_id", "dev-1"}, {"mode", "listener"}, {"is_self", true}}})},
                {"playback",
                 {{"track_id", trackId},
                  {"position_seconds", position},
                  {"is_playing", playing},
                  {"repeat", repeat},
                  {"shuffle", shuffle}}},
                {"queue", queue}};
    }

    void SetUp() override {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 3);
        // Equal to the `duration_ms` in trackJson(), so the engine and the catalogue agree on a
        // track's length.
        engine->durationOnReady = Ms(240000);
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        // The same id as the `is_self` participant of followerDocument().
        store.seed(QStringLiteral("rift_device_id"), QStringLiteral("dev-1"));
        for (const char* id : {"t1", "t2", "t3", "t4"}) {
            const QString track = QString::fromLatin1(id);
            // Only t1 to t4 have catalogue answers; a test that queues another id must add its
            // route.
            server.on("GET", trackPath(track), envelope(trackJson(track)));
        }
        // Accepts state writes for whatever session a test uses. Tests that clear the routes lose
        // this one as well.
        server.on("PATCH", QStringLiteral("/api/vorelune/apps/v2/rift/sessions/*"),
                  envelope(nullptr));
    }

    void TearDown() override {
        // The subscriptions were made by the container, so they are dropped while it still exists.
        watching_.clear();
        container.reset();
    }

    // Makes the container with `sessionId` stored (or none) and watches the
    // controller and the playback sync, as the app root does.
    void start(std::optional<QString> sessionId) {
        // The id has to be in the store before the listen calls below bring the controller to
        // life.
        if (sessionId) {
            store.seed(QStringLiteral("rift_session_id"), *sessionId);
        }
        // The overrides hand over the fixture's own handler, settings and clock, so a test can
        // steer and inspect the very objects the controller uses.
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
        // The count lets nextPoll() notice that a poll has ended without knowing what it changed.
        watching_.push_back(container->listen(
            riftProvider, [this](const auto&, const CastState&) { ++stateChanges; }));
        watching_.push_back(
            container->listen(riftPlaybackSyncProvider, [](const auto&, const auto&) {}));
    }

    CastController& controller() { return container->read(riftProvider.notifier()); }
    CastState state() { return container->read(riftProvider); }

    // Runs the event loop until `done`, without moving the clock.
    bool until(const std::function<bool()>& done) {
        return processUntil(done, std::chrono::seconds(10));
    }
    // Lets the answers in flight arrive and their work end.
    void drain() {
        // There is no condition to wait for here, so this suits checks that something did not
        // happen. Each round runs for up to 10 ms and ends early when no event is pending; to wait
        // for a known result, use until().
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    // Moves the clock by `by` and waits until `done`.
    bool advanceUntil(Ms by, const std::function<bool()>& done) {
        clock->advance(by);
        return until(done);
    }
    // Waits for the poll that follows the next tick to end.
    bool nextPoll() {
        // Read before the clock moves, because a change made during advance() would otherwise be
        // missed. Whatever state change comes first ends the wait, so let earlier work finish
        // before calling this.
        const int before = stateChanges;
        clock->advance(CastController::kPollInterval);
        return until([&] { return stateChanges > before; });
    }
    // Counts state writes on the current path; those sent to the older `sync` path are not
    // included.
    int writes(const QString& session = QStringLiteral("s1")) {
        return server.requestCount("PATCH", statePath(session));
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    // Built from `store` and `*clock`, so both must stay declared above it: members are
    // initialised in declaration order.
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    // Set together with `handler` in SetUp; the fixture never deletes it.
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
    int stateChanges = 0;

private:
    // Holding the subscriptions keeps the controller and the playback sync watched for the whole
    // test.
    std::vector<di::Subscription> watching_;
};

}  // namespace vorelune::test
