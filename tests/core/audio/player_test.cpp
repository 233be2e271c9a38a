#include "core/audio/player.h"

#include <gtest/gtest.h>

#include "core/audio/audio_handler_provider.h"
#include "core/di/container.h"
#include "core/session/bearer_rule.h"
#include "core/settings/settings_repository_provider.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/fake_preferences_store.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::FakeAudioEngine;

const QString kBase = QStringLiteral("https://music.example");

TEST(PlayerUrlsTest, ResolveStreamUrlPrefersTheTrackOwnStreamUnlessLoopback) {
    struct Case {
        const char* name;
        std::optional<QString> stream;
        QString expected;
    };
    const Case cases[] = {
        {"absent: by id", std::nullopt, kBase + "/api/vorelune/apps/v2/stream/t7"},
        {"empty: by id", QString(), kBase + "/api/vorelune/apps/v2/stream/t7"},
        {"127.0.0.1: by id", "http://127.0.0.1:8750/api/vorelune/apps/v2/stream/zz",
         kBase + "/api/vorelune/apps/v2/stream/t7"},
        {"localhost: by id", "https://localhost/s", kBase + "/api/vorelune/apps/v2/stream/t7"},
        {"relative path", "/api/vorelune/apps/stream/t7.mp3",
         kBase + "/api/vorelune/apps/stream/t7.mp3"},
        {"bare name", "file.flac", kBase + "/api/vorelune/apps/v2/stream/file.flac"},
        {"other host", "https://cdn.example/a.mp3", "https://cdn.example/a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Track track(Track::Fields{.id = "t7", .streamUrl = c.stream});
        EXPECT_EQ(_resolveStreamUrl(kBase, track), c.expected);
    }
}

TEST(PlayerUrlsTest, MediaItemCarriesTheTrackAndItsCoverReferences) {
    const Track full(Track::Fields{.id = "t1",
                                   .title = "Titre",
                                   .artist = "Artiste",
                                   .album = "Album",
                                   .coverFile = "c1.jpg",
                                   .coverUrl = "/other.jpg",
                                   .durationMs = 183'000});
    const MediaItem item = _mediaItemFromTrack(kBase, full);
    EXPECT_EQ(item.id, "t1");
    EXPECT_EQ(item.title, "Titre");
    EXPECT_EQ(item.artist, "Artiste");
    EXPECT_EQ(item.album, "Album");
    EXPECT_EQ(item.duration, std::chrono::milliseconds(183'000));
    EXPECT_TRUE(item.playable);
    EXPECT_EQ(item.artUri, QUrl(kBase + "/api/vorelune/apps/v2/covers/c1.jpg"));
    EXPECT_EQ(item.extras, (QVariantMap{{"coverFile", "c1.jpg"}, {"coverUrl", "/other.jpg"}}));

    struct Case {
        const char* name;
        std::optional<QString> coverFile;
        std::optional<QString> coverUrl;
        std::optional<QUrl> art;
    };
    const Case cases[] = {
        {"empty cover file still wins", QString(), "/x.jpg",
         QUrl(kBase + "/api/vorelune/apps/v2/covers/")},
        {"cover URL when no file", std::nullopt, "/api/vorelune/apps/covers/x.jpg",
         QUrl(kBase + "/api/vorelune/apps/covers/x.jpg")},
        {"empty cover URL: none", std::nullopt, QString(), std::nullopt},
        {"neither: none", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem m = _mediaItemFromTrack(
            kBase,
            Track(Track::Fields{.id = "t", .coverFile = c.coverFile, .coverUrl = c.coverUrl}));
        EXPECT_EQ(m.artUri, c.art);
        EXPECT_EQ(m.extras.value("coverFile").isNull(), !c.coverFile);
    }
}

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 5);
        store.seed("server_url", kBase);
        settings = std::make_shared<SettingsRepository>(store, *clock);
        container = std::make_unique<di::Container>(
            std::vector<di::Override>{di::overrideWithValue(audioHandlerProvider, handler),
                                      di::overrideWithValue(settingsRepositoryProvider, settings)});
    }

    std::shared_ptr<Player> player() { return container->read(playerProvider); }

    static QList<Track> tracks(const QStringList& streams) {
        QList<Track> list;
        for (qsizetype i = 0; i < streams.size(); ++i) {
            list.append(Track(Track::Fields{.id = QStringLiteral("t%1").arg(i),
                                            .title = QStringLiteral("Titre %1").arg(i),
                                            .streamUrl = streams[i]}));
        }
        return list;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    test::FakePreferencesStore store;
    std::shared_ptr<SettingsRepository> settings;
    FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
};

TEST_F(PlayerTest, PlayTrackLoadsItsStreamAndPlays) {
    Track track(Track::Fields{.id = "t1", .title = "Titre", .coverFile = "c.jpg"});
    test::await(player()->playTrack(track));
    EXPECT_EQ(engine->loads().size(), 1);
    EXPECT_EQ(engine->loads().last().url, QUrl(kBase + "/api/vorelune/apps/v2/stream/t1"));
    EXPECT_EQ(handler->mediaItem(), _mediaItemFromTrack(kBase, track));
    EXPECT_TRUE(handler->playbackState().playing);
}

TEST_F(PlayerTest, PlayFromQueueIgnoresAnEmptyListOrAnIndexOutside) {
    for (int index : {-1, 2}) {
        test::await(player()->playFromQueue(tracks({"", ""}), index));
    }
    test::await(player()->playFromQueue({}, 0));
    EXPECT_TRUE(engine->loads().isEmpty());
    EXPECT_TRUE(handler->queue().isEmpty());

    test::await(player()->playFromQueue(tracks({"", "/api/vorelune/apps/stream/b"}), 1));
    EXPECT_EQ(handler->queue().size(), 2);
    EXPECT_EQ(handler->mediaItem()->id, "t1");
    EXPECT_EQ(engine->loads().last().url, QUrl(kBase + "/api/vorelune/apps/stream/b"));
    EXPECT_TRUE(handler->playbackState().playing);
}

// The bearer goes only to the configured server, and it is the token stored
// when the engine opens the stream, not when the queue was built.
TEST_F(PlayerTest, StreamHeadersAreTheCurrentBearerForTheServerOnly) {
    test::await(player()->playFromQueue(tracks({"", "https://cdn.example/b.mp3", ""}), 0));
    // No token: no headers at all.
    EXPECT_TRUE(engine->currentHeaders().isEmpty());

    test::await(settings->setAuthSession(settings->serverOrigin(), "tok-1", 3600));
    EXPECT_EQ(engine->currentHeaders(), (MediaHeaders{{"Authorization", "Bearer tok-1"}}));

    // Another host never gets the bearer.
    engine->finishCurrent();
    EXPECT_EQ(engine->loads().last().url, QUrl("https://cdn.example/b.mp3"));
    EXPECT_TRUE(engine->currentHeaders().isEmpty());

    // A token renewed while the queue plays reaches the next track.
    test::await(settings->setAuthSession(settings->serverOrigin(), "tok-2", 3600));
    engine->finishCurrent();
    EXPECT_EQ(engine->currentHeaders(), (MediaHeaders{{"Authorization", "Bearer tok-2"}}));

    // Same host on another port or scheme is another origin.
    const MediaHeadersRule rule = sessionHeadersRule(settings);
    EXPECT_TRUE(rule(QUrl("https://music.example:8443/s")).isEmpty());
    EXPECT_TRUE(rule(QUrl("http://music.example/s")).isEmpty());
    EXPECT_FALSE(rule(QUrl("https://MUSIC.example:443/s")).isEmpty());
}

TEST_F(PlayerTest, TransportCommandsReachTheHandler) {
    test::await(player()->playFromQueue(tracks({"", "", ""}), 0));
    test::await(player()->setRepeat(RepeatMode::group));
    EXPECT_EQ(handler->playbackState().repeatMode, RepeatMode::all);
    test::await(player()->setShuffle(true));
    EXPECT_EQ(handler->playbackState().shuffleMode, ShuffleMode::all);
    test::await(player()->setShuffle(false));
    test::await(player()->skipToNext());
    EXPECT_EQ(handler->mediaItem()->id, "t1");
    test::await(player()->skipToPrevious());
    EXPECT_EQ(handler->mediaItem()->id, "t0");
    test::await(player()->seek(30s));
    EXPECT_EQ(engine->seeks().last(), 30s);
    test::await(player()->pause());
    EXPECT_FALSE(handler->playbackState().playing);
    test::await(player()->play());
    EXPECT_TRUE(handler->playbackState().playing);
}

}  // namespace
}  // namespace vorelune
