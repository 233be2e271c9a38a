/*
 * Sets up a lyrics view model on the app's own container and settings code, with a loopback
 * server, an in-memory store, a virtual clock and a fake audio engine around it. A test registers
 * answers with serve() or serveSynced(), makes the model with open() and moves the player with
 * playAt(). Members are built in declaration order and lean on those above them, so their order is
 * part of the set-up.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "features/player/presentation/lyrics_view_model.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

namespace vorelune::test {

// Lyrics served by a loopback server to the app's container, and a player
// whose position the test sets (nothing is loaded: the position it reports
// passes straight on).
class LyricsFixture : public ::testing::Test {
protected:
    using Json = nlohmann::json;
    using Ms = std::chrono::milliseconds;

    static QString lyricsPath(const QString& trackId) {
        return QStringLiteral("/api/vorelune/apps/v2/catalog/tracks/%1/lyrics").arg(trackId);
    }
    static Reply envelope(const Json& data) { return Reply::json({{"ok", true}, {"data", data}}); }

    // Has to happen before the first fetch, as the app finds the server through this setting.
    void SetUp() override { store.seed(QStringLiteral("server_url"), server.baseUrl()); }
    void TearDown() override {
        // The model was built on the container, so it goes first.
        model.reset();
        container.reset();
    }

    void serve(const QString& trackId, const Json& lyrics) {
        server.on("GET", lyricsPath(trackId), envelope(lyrics));
    }
    void serveSynced(const QString& trackId, const QString& lrc) {
        serve(trackId, {{"lyrics", lrc.toStdString()}, {"synced", true}});
    }

    // The view model of `trackId`, once its lyrics came (or failed).
    LyricsViewModel& open(const QString& trackId) {
        model = std::make_unique<LyricsViewModel>(*container, trackId);
        settle();
        return *model;
    }
    void settle() {
        // Refreshing counts as unsettled too, so an old error kept on show during a refetch does
        // not end the wait.
        EXPECT_TRUE(processUntil([&] {
            return !model->state()->loading() && !model->state()->refreshing();
        })) << "lyrics still loading";
    }

    void playAt(Ms position) { engine->setPosition(position); }

    std::vector<di::Override> overrides() {
        return {di::overrideWithValue(settingsRepositoryProvider, settings),
                di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock)),
                di::overrideWithValue(audioHandlerProvider, handler)};
    }

    LoopbackServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings =
        std::make_shared<SettingsRepository>(store, *clock);
    // Borrowed from the handler, which owns the engine. It is declared before the handler because
    // its nullptr initialiser would otherwise run after the lambda below and wipe the pointer.
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler = [this] {
        auto fake = std::make_unique<FakeAudioEngine>();
        engine = fake.get();
        return std::make_shared<VoreluneAudioHandler>(std::move(fake), clock,
                                                      std::make_shared<SeededUniformRandom>(1));
    }();
    // Declared after settings, clock and handler, which overrides() reads while this is being
    // built.
    std::unique_ptr<di::Container> container = std::make_unique<di::Container>(overrides());
    std::unique_ptr<LyricsViewModel> model;
};

}  // namespace vorelune::test
