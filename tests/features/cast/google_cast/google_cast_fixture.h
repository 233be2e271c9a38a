/*
 * Sets up a cast test with no real receiver and takes it down again. SetUp() prepares the player's
 * handler and seeds the settings store, start() then puts them in a container and begins listening
 * to the cast provider. Tests act through controller() and player(), and check what the fake
 * service and its sessions recorded. The accessors that read the container need start() first, or
 * a container the test has built itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/cast/cast_client.h"
#include "core/di/container.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/utils/random.h"
#include "features/cast/providers/google_cast_provider.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_cast_service.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"
#include "support/virtual_clock_run.h"

namespace vorelune::test {

// The Google Cast controller of a container over a fake Cast service, with a
// player over a fake engine that answers every load at once, the settings
// pointing at a loopback server (which the media probe asks) and a virtual
// clock.
class GoogleCastTest : public ::testing::Test {
protected:
    using Ms = std::chrono::milliseconds;

    static QString streamPath(const QString& id) {
        return QStringLiteral("/api/vorelune/apps/v2/stream/") + id;
    }
    static CastDevice device(const QString& name = QStringLiteral("Salon")) {
        // The id is the name in lower case ("Salon" gives "salon"), so two devices in one list
        // stay distinct as long as their names differ by more than case.
        return CastDevice{.id = name.toLower(),
                          .name = name,
                          .protocol = CastProtocol::chromecast,
                          .address = QHostAddress(QStringLiteral("127.0.0.1")),
                          .port = 8009,
                          .metadata = {{QStringLiteral("fn"), name}}};
    }
    static Track track(const QString& id) {
        return Track({.id = id, .title = QStringLiteral("Titre ") + id, .durationMs = 180000});
    }

    void SetUp() override {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 3);
        // The same 180000 ms that track() writes into its metadata, so the engine and the track
        // agree on the length.
        engine->durationOnReady = Ms(180000);
        store.seed(QStringLiteral("server_url"), server.baseUrl());
        store.seed(QStringLiteral("auth_token"), QStringLiteral("jeton"));
    }

    void TearDown() override {
        // The service is null when nothing has asked the factory for one. Otherwise the held
        // connects and loads are let go first, because coroutines still waiting on them could not
        // finish in finishPendingWork().
        if (service()) {
            service()->releaseConnects();
            for (const auto& session : service()->sessions) {
                session->hangLoads = false;
                session->release();
            }
        }
        finishPendingWork(*clock);
        // These subscriptions came from the container, so they are dropped while it still exists.
        watching_.clear();
        container.reset();
    }

    void start(bool withCast = true) {
        // Stays null without cast. The factory provider is still overridden, with an empty
        // pointer, which stands for having no cast client at all.
        std::shared_ptr<CastServiceFactory> cast;
        if (withCast) {
            cast = factory;
        }
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
            di::overrideWithValue(castServiceFactoryProvider, cast)});
        // Listening keeps the cast provider in use between reads, besides counting its changes.
        watching_.push_back(container->listen(
            googleCastProvider, [this](const auto&, const GoogleCastState&) { ++stateChanges; }));
    }

    GoogleCastController& controller() { return container->read(googleCastProvider.notifier()); }
    GoogleCastState state() { return container->read(googleCastProvider); }
    FakeCastService* service() const { return factory->service; }
    // The latest session, or null while there is no service or no session yet. The pointer is
    // borrowed, so do not keep it beyond the service.
    FakeCastSession* session() const {
        return factory->service ? factory->service->lastSession().get() : nullptr;
    }
    std::shared_ptr<Player> player() { return container->read(playerProvider); }

    // Plays `ids` locally as a queue, from `start`.
    void playQueue(const QStringList& ids, int startIndex = 0) {
        QList<Track> tracks;
        for (const QString& id : ids) {
            tracks.append(track(id));
        }
        await(player()->playFromQueue(tracks, startIndex));
    }
    // Connects to the receiver and waits for everything that follows.
    void connectTo(const CastDevice& target = device()) { await(controller().connect(target)); }
    QStringList loadedTitles() const {
        QStringList titles;
        if (session()) {
            for (const CastMedia& media : session()->loads) {
                titles << media.title;
            }
        }
        return titles;
    }
    bool until(const std::function<bool()>& done) {
        return processUntil(done, std::chrono::seconds(10));
    }
    // Ten short rounds of events, each with a 5 ms limit, with no condition to wait for. It suits
    // checks that something did not happen.
    void drain() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    // Initialised from store and *clock, so both must stay declared above it: members are built in
    // declaration order.
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    // Filled together with handler in SetUp(); the fixture never deletes it.
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::shared_ptr<FakeCastServiceFactory> factory = std::make_shared<FakeCastServiceFactory>();
    std::unique_ptr<di::Container> container;
    int stateChanges = 0;

private:
    std::vector<di::Subscription> watching_;
};

}  // namespace vorelune::test
