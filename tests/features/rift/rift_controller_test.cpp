#include <gtest/gtest.h>

#include <QStringList>

#include "core/audio/player.h"
#include "rift_test_fixture.h"

namespace vorelune::test {
namespace {

const QString kReadFailed = QStringLiteral("Lecture de session RIFT échouée");

class CastControllerTest : public RiftTest {
protected:
    void serve(const QString& session, const Json& document) {
        server.on("GET", sessionPath(session), envelope(document));
    }
    // Starts following `session`, which serves `document`, and waits for the
    // first poll to end.
    void follow(const Json& document, const QString& session = QStringLiteral("s1")) {
        serve(session, document);
        start(session);
        ASSERT_TRUE(until([&] { return state().lastSession.has_value(); }));
        drain();
    }
    QStringList queueIds() const {
        QStringList ids;
        for (const MediaItem& item : handler->queue()) {
            ids << item.id;
        }
        return ids;
    }
    QString currentId() const {
        const auto& item = handler->mediaItem();
        return item ? item->id : QString();
    }
    int trackFetches(const QString& id) { return server.requestCount("GET", trackPath(id)); }
    std::shared_ptr<Player> player() { return container->read(playerProvider); }
};

TEST_F(CastControllerTest, WithoutAStoredSessionNothingIsSent) {
    start(std::nullopt);
    await(player()->playTrack(Track({.id = "t1", .title = "Un"})));
    await(handler->setRepeatMode(RepeatMode::all));
    clock->advance(Ms(10000));
    drain();
    EXPECT_EQ(server.requests("*", QStringLiteral("/api/vorelune/apps/v2/rift/*")).size(), 0);
    EXPECT_EQ(server.requests("*", QStringLiteral("/api/vorelune/apps/v2/sync/*")).size(), 0);
    EXPECT_EQ(state(), CastState{});
}

// A follower takes up the session's queue, track, position, modes and play
// state, and does not echo them back.
TEST_F(CastControllerTest, FollowerPlaysWhatTheSessionPlays) {
    follow(followerDocument({"t1", "t2", "t3"}, "t2", 30.9, true, "group", false));
    EXPECT_EQ(queueIds(), (QStringList{"t1", "t2", "t3"}));
    EXPECT_EQ(currentId(), "t2");
    EXPECT_EQ(engine->seeks().last(), Ms(30000));
    EXPECT_EQ(handler->playbackState().repeatMode, RepeatMode::all);
    EXPECT_EQ(handler->playbackState().shuffleMode, ShuffleMode::none);
    EXPECT_TRUE(handler->playbackState().playing);
    EXPECT_EQ(state().sessionId, "s1");
    EXPECT_EQ(state().sessionCode, "RIFT-AB12");
    EXPECT_EQ(state().role, "listener");
    EXPECT_EQ(state().error, std::nullopt);
    // The restored device's own write falls in the 2 s after the commands.
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(trackFetches("t2"), 1);
}

// The same document again costs no track lookups and no commands; only a
// position more than 5 s away is corrected.
TEST_F(CastControllerTest, UnchangedSessionOnlyCorrectsALargeDrift) {
    follow(followerDocument({"t1", "t2"}, "t1", 20));
    const int loads = engine->loads().size();
    const int seeks = engine->seeks().size();
    const struct {
        double remote;
        bool seeks;
    } cases[] = {{20, false}, {24, false}, {16, false}, {26, true}, {31.5, false}, {20.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        const int before = engine->seeks().size();
        serve("s1", followerDocument({"t1", "t2"}, "t1", c.remote));
        ASSERT_TRUE(nextPoll());
        drain();
        EXPECT_EQ(engine->seeks().size(), before + (c.seeks ? 1 : 0));
        if (c.seeks) {
            EXPECT_EQ(engine->seeks().last(), Ms(static_cast<qint64>(c.remote) * 1000));
        }
    }
    EXPECT_EQ(engine->loads().size(), loads);
    EXPECT_GT(engine->seeks().size(), seeks);
    EXPECT_EQ(trackFetches("t1"), 1);
    EXPECT_EQ(trackFetches("t2"), 1);
}

// A track of the queue that cannot be fetched is left out; the session's
// current track still starts, at its place in what remains.
TEST_F(CastControllerTest, UnavailableTracksAreLeftOutOfTheQueue) {
    server.on("GET", trackPath("gone"), Reply::json({{"ok", false}}, 404));
    const struct {
        const char* current;
        QStringList queue;
        QString playing;
    } cases[] = {
        {"t3", {"t1", "t3"}, "t3"},
        {"t1", {"t1", "t3"}, "t1"},
        // The current track itself is unavailable: nothing starts.
        {"gone", {}, ""},
        {"elsewhere", {}, ""},
    };
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        TearDown();
        SetUp();
        server.on("GET", trackPath("gone"), Reply::json({{"ok", false}}, 404));
        follow(followerDocument({"t1", "gone", "t3"}, c.current),
               QStringLiteral("q%1").arg(++session));
        EXPECT_EQ(queueIds(), c.queue);
        EXPECT_EQ(currentId(), c.playing);
        EXPECT_EQ(state().error, std::nullopt);
    }
}

TEST_F(CastControllerTest, SameTrackWithoutQueueOnlyAdjustsThePlayer) {
    start(std::nullopt);
    await(player()->playTrack(Track({.id = "t1", .title = "Un"})));
    const int loads = engine->loads().size();
    container.reset();
    follow(followerDocument({}, "t1", 12, false, "one", true));
    EXPECT_EQ(engine->loads().size(), loads);
    EXPECT_EQ(trackFetches("t1"), 0);
    EXPECT_EQ(engine->seeks().last(), Ms(12000));
    EXPECT_EQ(handler->playbackState().repeatMode, RepeatMode::one);
    EXPECT_EQ(handler->playbackState().shuffleMode, ShuffleMode::all);
    EXPECT_FALSE(handler->playbackState().playing);

    // Another single track is fetched and started.
    serve("s1", followerDocument({}, "t4", 0, true));
    ASSERT_TRUE(nextPoll());
    drain();
    EXPECT_EQ(currentId(), "t4");
    EXPECT_TRUE(handler->playbackState().playing);
}

// A host never follows, but writes its own changes.
TEST_F(CastControllerTest, HostPollsWithoutFollowingAndPublishes) {
    Json document = followerDocument({"t1", "t2"}, "t2", 40);
    document["participants"][0]["mode"] = "host";
    follow(document);
    EXPECT_EQ(state().role, "host");
    EXPECT_TRUE(engine->loads().isEmpty());
    EXPECT_TRUE(engine->seeks().isEmpty());
    ASSERT_TRUE(until([&] { return writes() == 1; }));
    EXPECT_EQ(server.requests("PATCH", statePath("s1"))[0].json()["state"]["session"]["host"],
              true);
    ASSERT_TRUE(until([&] { return state().stateVersion == 1; }));

    await(player()->playTrack(Track({.id = "t3", .title = "Trois"})));
    clock->advance(CastController::kTrailingPublish);
    ASSERT_TRUE(until([&] { return writes() == 2; }));
    const Json written = server.requests("PATCH", statePath("s1")).last().json();
    EXPECT_EQ(written["device_id"], "dev-1");
    EXPECT_EQ(written["state_version"], 2);
    EXPECT_EQ(written["state"]["playback"]["track_id"], "t3");
    ASSERT_TRUE(until([&] { return state().stateVersion == 2; }));
    EXPECT_TRUE(engine->loads().size() == 1);
}

// Five changes within 100 ms: one write at once, one 550 ms after the last.
TEST_F(CastControllerTest, BurstOfChangesGivesOneWriteAndOneTrailingWrite) {
    Json document = followerDocument({}, nullptr);
    document["participants"][0]["mode"] = "host";
    follow(document);
    await(player()->playTrack(Track({.id = "t1", .title = "Un"})));
    // The start's write, then the track's, 550 ms later.
    clock->advance(Ms(1000));
    ASSERT_TRUE(until([&] { return writes() == 2; }));
    clock->advance(Ms(1000));
    drain();
    const int before = writes();
    ASSERT_EQ(before, 2);

    const RepeatMode modes[] = {RepeatMode::all, RepeatMode::none, RepeatMode::one,
                                RepeatMode::none, RepeatMode::all};
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            clock->advance(Ms(20));
        }
        await(handler->setRepeatMode(modes[i]));
    }
    ASSERT_TRUE(until([&] { return writes() == before + 1; }));
    clock->advance(Ms(549));
    drain();
    EXPECT_EQ(writes(), before + 1);
    clock->advance(Ms(1));
    ASSERT_TRUE(until([&] { return writes() == before + 2; }));
    EXPECT_EQ(
        server.requests("PATCH", statePath("s1")).last().json()["state"]["playback"]["repeat"],
        "all");
    clock->advance(Ms(1000));
    drain();
    EXPECT_EQ(writes(), before + 2);
}

// Changes in the 2 s after the follower changed the player are not written.
TEST_F(CastControllerTest, ChangesRightAfterFollowingAreNotEchoed) {
    follow(followerDocument({"t1"}, "t1", 0, true));
    clock->advance(Ms(1500));
    await(handler->setRepeatMode(RepeatMode::one));
    clock->advance(Ms(400));  // the poll at 2 s finds the same state
    drain();
    EXPECT_EQ(writes(), 0);
    clock->advance(Ms(200));
    await(handler->setRepeatMode(RepeatMode::all));
    ASSERT_TRUE(until([&] { return writes() == 1; }));
}

TEST_F(CastControllerTest, SessionUnknownOnBothPathsEndsIt) {
    server.on("GET", sessionPath("s1"), Reply::json({{"ok", false}}, 404));
    server.on("GET", sessionPath("s1", "sync"), Reply::json({{"ok", false}}, 405));
    start(QStringLiteral("s1"));
    ASSERT_TRUE(until([&] { return !store.contains(QStringLiteral("rift_session_id")); }));
    drain();
    EXPECT_EQ(state(), CastState{});
    server.clearRequests();
    await(player()->playTrack(Track({.id = "t1", .title = "Un"})));
    clock->advance(Ms(10000));
    drain();
    EXPECT_EQ(server.requestCount(), 0);
}

// A write refused as unknown ends the session too; another failure is kept
// as the error until the next success.
TEST_F(CastControllerTest, WriteFailures) {
    Json document = followerDocument({}, nullptr);
    document["participants"][0]["mode"] = "host";
    server.onSequence("PATCH", statePath("s1"),
                      {Reply::json({{"ok", false}}, 500), envelope(nullptr)});
    follow(document);
    ASSERT_TRUE(until([&] { return state().error.has_value(); }));
    EXPECT_EQ(state().error, "Synchronisation RIFT échouée");
    EXPECT_EQ(state().stateVersion, 0);
    await(player()->playTrack(Track({.id = "t1", .title = "Un"})));
    clock->advance(CastController::kTrailingPublish);
    ASSERT_TRUE(until([&] { return state().stateVersion == 1; }));
    EXPECT_EQ(state().error, std::nullopt);

    server.on("PATCH", statePath("s1"), Reply::json({{"ok", false}}, 404));
    server.on("PATCH", statePath("s1", "sync"), Reply::json({{"ok", false}}, 404));
    clock->advance(Ms(1000));
    await(handler->setRepeatMode(RepeatMode::all));
    ASSERT_TRUE(until([&] { return !state().isActive(); }));
    EXPECT_FALSE(store.contains(QStringLiteral("rift_session_id")));
}

// Documents of any shape end as the read error or are ignored; polling goes on.
TEST_F(CastControllerTest, MalformedDocumentsNeverStopPolling) {
    Json hugeQueue = Json::array();
    for (int i = 0; i < 5000; ++i) {
        hugeQueue.push_back(i % 2 ? Json("t" + std::to_string(1 + (i / 2) % 4)) : Json(i));
    }
    Json huge = followerDocument({}, "t3", 1e300);
    huge["queue"] = hugeQueue;
    const struct {
        const char* name;
        Json document;
        std::optional<QString> error;
    } cases[] = {
        {"session not an object", {{"session", "RIFT"}}, kReadFailed},
        {"state not an object", {{"code", "C"}, {"state", 5}}, kReadFailed},
        {"members of the wrong type",
         {{"code", 7},
          {"participants", "me"},
          {"queue", {{"a", 1}}},
          {"playback",
           {{"track_id", 5},
            {"is_playing", "yes"},
            {"position_seconds", "12"},
            {"repeat", 3},
            {"shuffle", "no"}}}},
         std::nullopt},
        {"state as the fallback",
         {{"state", {{"playback", {{"track_id", "t2"}}}, {"queue", {"t2"}}}}},
         std::nullopt},
        {"huge queue, absurd position", huge, std::nullopt},
        {"not an object", Json::array({1, 2, 3}), std::nullopt},
        {"back to a readable one", followerDocument({"t4"}, "t4"), std::nullopt},
    };
    // A first document that asks nothing of the player: the start's own write
    // is done before the cases.
    follow({{"code", "C0"}});
    ASSERT_TRUE(until([&] { return state().stateVersion == 1; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve("s1", c.document);
        ASSERT_TRUE(nextPoll());
        drain();
        EXPECT_EQ(state().error, c.error);
        EXPECT_TRUE(state().isActive());
    }
    EXPECT_EQ(currentId(), "t4");
    EXPECT_EQ(trackFetches("t3"), 1);
}

// Joining stores the session and takes it up as a restart would; the
// previous session's tracks are fetched again for the new one.
TEST_F(CastControllerTest, JoiningAnotherSessionStartsAfresh) {
    follow(followerDocument({"t1", "t2"}, "t1"));
    EXPECT_EQ(trackFetches("t1"), 1);
    serve("s2", followerDocument({"t1", "t2"}, "t2"));
    await(controller().join(QStringLiteral("s2")));
    drain();
    EXPECT_EQ(store.getString(QStringLiteral("rift_session_id")), QStringLiteral("s2"));
    EXPECT_EQ(state().sessionId, "s2");
    EXPECT_EQ(currentId(), "t2");
    EXPECT_EQ(trackFetches("t1"), 2);

    server.clearRequests();
    await(controller().leave());
    EXPECT_EQ(state(), CastState{});
    EXPECT_FALSE(store.contains(QStringLiteral("rift_session_id")));
    clock->advance(Ms(6000));
    drain();
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace vorelune::test
