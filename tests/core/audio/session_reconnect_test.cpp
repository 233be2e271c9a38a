/*
 * Checks that a recorded playback is fetched and loaded when a token is present and the player is
 * empty, and that the player is otherwise left alone. A test scripts the server's reply, calls
 * start() to build settings, handler and container, then watch() to bring the reconnect provider
 * to life. The container gets handler, settings and clock as overrides, so the provider acts on
 * the same objects the test inspects. Request and load follow asynchronously, so the checks poll
 * for them and then read the engine's record of loads.
 */
#include "core/audio/session_reconnect.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/playback_repository.h"
#include "core/di/container.h"
#include "core/settings/auth_token_provider.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"
#include "support/loopback_server.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::Reply;
using Json = nlohmann::json;

const QString kResumePath = QStringLiteral("/api/vorelune/apps/v2/playback/resume-active");

Json trackJson() {
    return {{"id", "T"}, {"title", "Titre T"}, {"artist", "A"}, {"duration_ms", 240000}};
}

class SessionReconnectTest : public ::testing::Test {
protected:
    // Without a token the settings know the server but hold no session. A second call in one test
    // replaces engine, handler and container, so the old subscription is dropped first.
    void start(std::optional<QString> token) {
        store.seed("server_url", server.baseUrl());
        settings = std::make_shared<SettingsRepository>(store, *clock);
        if (token) {
            test::await(settings->setAuthSession(settings->serverOrigin(), *token, 3600));
        }
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 1);
        container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, handler),
            di::overrideWithValue(settingsRepositoryProvider, settings),
            di::overrideWithValue(clockProvider, std::shared_ptr<Clock>(clock))});
    }

    // Watches the provider as the root does.
    void watch() {
        // Only the held subscription matters, hence the empty callback: it keeps the provider
        // listened to, so that it reacts to later token changes.
        subscription = container->listen(sessionReconnectProvider, [](const auto&, const auto&) {});
    }

    int resumeRequests() const { return server.requestCount("GET", kResumePath); }

    test::LoopbackServer server;
    test::FakePreferencesStore store;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SettingsRepository> settings;
    test::FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
    // Declared last and so destroyed first: it closes before the container, and the container goes
    // before the test's own handler and settings pointers.
    di::Subscription subscription;
};

TEST_F(SessionReconnectTest, ResumesTheRecordedTrackAtItsPositionPlayingOrPaused) {
    struct Case {
        const char* name;
        // Json rather than an integer, so that one table can hold whole and fractional positions;
        // 1234.9 is cut to 1234 ms, not rounded up.
        Json position;
        bool wasPlaying;
        std::chrono::milliseconds expected;
    };
    for (const Case& c :
         {Case{"playing", 95000, true, 95000ms}, Case{"paused", 95000, false, 95000ms},
          Case{"fractional position", 1234.9, true, 1234ms},
          Case{"position zero is sought too", 0, true, 0ms}}) {
        SCOPED_TRACE(c.name);
        server.on("GET", kResumePath,
                  Reply::json({{"ok", true},
                               {"data",
                                {{"track", trackJson()},
                                 {"position_ms", c.position},
                                 {"was_playing", c.wasPlaying}}}}));
        start("tok");
        // Attached before watch(), so even a brief start of a record that was paused would be
        // counted.
        QSignalSpy sounded(engine, &AudioEngine::playingChanged);
        watch();
        ASSERT_TRUE(test::processUntil([&] {
            return handler->playbackState().processingState == AudioProcessingState::ready &&
                   handler->playbackState().playing == c.wasPlaying;
        }));
        ASSERT_TRUE(handler->mediaItem());
        EXPECT_EQ(handler->mediaItem()->id, "T");
        EXPECT_EQ(handler->mediaItem()->title, "Titre T");
        // Opened at the position, not sought to after a start from zero; a
        // paused record never plays, not even for a moment.
        ASSERT_EQ(engine->loads().size(), 1);
        EXPECT_EQ(engine->loads().first().url,
                  QUrl(server.baseUrl() + "/api/vorelune/apps/v2/stream/T"));
        EXPECT_EQ(engine->loads().first().start, c.expected);
        EXPECT_TRUE(engine->seeks().isEmpty());
        EXPECT_EQ(sounded.count(), c.wasPlaying ? 1 : 0);
        EXPECT_EQ(server.lastRequest()->header("Authorization"), "Bearer tok");
        subscription = {};
        container.reset();
    }
}

TEST_F(SessionReconnectTest, NothingHappensWithoutATokenOrWhenATrackIsLoaded) {
    server.on("GET", kResumePath,
              Reply::json({{"ok", true}, {"data", {{"track", trackJson()}, {"position_ms", 1}}}}));
    start(std::nullopt);
    watch();
    QCoreApplication::processEvents();
    // Without a token not even the repository is built. That says more than a request count, since
    // a request could still be on its way.
    EXPECT_FALSE(container->exists(playbackRepositoryProvider));
    // The first token starts it.
    test::await(settings->setAuthSession(settings->serverOrigin(), "tok", 3600));
    // The session was stored in the settings; invalidating the token provider makes it read the
    // token afresh, and the reconnect reacts to that.
    container->invalidate(authTokenProvider);
    ASSERT_TRUE(test::processUntil([&] { return !engine->loads().isEmpty(); }));
    EXPECT_EQ(resumeRequests(), 1);

    // Something already in the player: the record is not even asked for.
    subscription = {};
    start("tok");
    test::await(handler->playFromTrackId("x", "http://s/x", {}, std::nullopt));
    watch();
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->exists(playbackRepositoryProvider));
    EXPECT_EQ(handler->mediaItem()->id, "x");
}

// No record, a server failure and a record without its track all leave the
// player empty, so the next token tries again and the last one resumes.
TEST_F(SessionReconnectTest, WhileNothingIsLoadedEachNewTokenTriesAgain) {
    // One reply per request, in this order: the first token takes the null record, tok-2 the 500,
    // tok-3 the record without a track and tok-4 the complete one, which opens at 7 ms.
    server.onSequence(
        "GET", kResumePath,
        {Reply::json({{"ok", true}, {"data", nullptr}}), Reply::empty(500),
         Reply::json({{"ok", true}, {"data", {{"position_ms", 5}}}}),
         Reply::json({{"ok", true}, {"data", {{"track", trackJson()}, {"position_ms", 7}}}})});
    start("tok-1");
    watch();
    ASSERT_TRUE(test::processUntil([&] { return resumeRequests() == 1; }));
    for (const char* token : {"tok-2", "tok-3", "tok-4"}) {
        test::await(settings->setAuthSession(settings->serverOrigin(), token, 3600));
        container->invalidate(authTokenProvider);
        const int before = resumeRequests();
        ASSERT_TRUE(test::processUntil([&] { return resumeRequests() == before + 1; }));
    }
    // The request is counted when the server gets it, but the load comes only after the reply is
    // read, hence a second wait.
    ASSERT_TRUE(test::processUntil([&] { return !engine->loads().isEmpty(); }));
    EXPECT_EQ(handler->mediaItem()->id, "T");
    EXPECT_EQ(engine->loads().size(), 1);
    EXPECT_EQ(engine->loads().first().start, 7ms);
}

// The listener's own track, started while the record is on its way, wins:
// the record is dropped, nothing of it is loaded.
TEST_F(SessionReconnectTest, ATrackStartedWhileTheRecordIsFetchedWins) {
    // The reply is held back for 300 ms, which leaves room to start another track after the
    // request has gone out.
    server.on(
        "GET", kResumePath,
        Reply::json(
            {{"ok", true},
             {"data", {{"track", trackJson()}, {"position_ms", 5000}, {"was_playing", true}}}})
            .delayHeaders(300ms));
    start("tok");
    watch();
    ASSERT_TRUE(test::processUntil([&] { return resumeRequests() == 1; }));
    test::await(handler->playFromTrackId("mine", "http://s/mine", {}, std::nullopt));
    // Twice the delay, so the late reply has time to arrive and be dropped before the single load
    // is checked.
    test::processFor(600ms);
    EXPECT_EQ(handler->mediaItem()->id, "mine");
    ASSERT_EQ(engine->loads().size(), 1);
    EXPECT_EQ(engine->loads().first().url, QUrl("http://s/mine"));
    EXPECT_TRUE(handler->playbackState().playing);
}

}  // namespace
}  // namespace vorelune
