#include "core/audio/now_playing_providers.h"

#include <gtest/gtest.h>

#include "core/di/container.h"
#include "support/async.h"
#include "support/fake_audio_engine.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using Ms = std::chrono::milliseconds;

class NowPlayingProvidersTest : public ::testing::Test {
protected:
    NowPlayingProvidersTest() {
        std::tie(engine, handler) = test::handlerOverFakeEngine(clock, 1);
        container = std::make_unique<di::Container>(
            std::vector<di::Override>{di::overrideWithValue(audioHandlerProvider, handler)});
    }

    void loadQueue() {
        const QList<MediaItem> items{MediaItem{.id = "a"}, MediaItem{.id = "b"}};
        test::await(handler->loadQueue(items, {"http://s/a", "http://s/b"}, {}, 0));
        test::await(handler->play());
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    test::FakeAudioEngine* engine = nullptr;
    std::shared_ptr<VoreluneAudioHandler> handler;
    std::unique_ptr<di::Container> container;
};

TEST_F(NowPlayingProvidersTest, BeforeAnythingPlaysTheValuesAreTheInitialOnes) {
    EXPECT_EQ(container->read(nowPlayingProvider).requireValue(), std::nullopt);
    EXPECT_TRUE(container->read(playbackQueueProvider).requireValue().isEmpty());
    EXPECT_EQ(container->read(playbackStateStreamProvider).requireValue(), PlaybackState{});
    EXPECT_EQ(container->read(playbackPositionProvider).requireValue(), 0ms);
    EXPECT_EQ(container->read(playbackDurationProvider).requireValue(), std::nullopt);
}

TEST_F(NowPlayingProvidersTest, WatchersFollowTheHandlerAndANewOneGetsTheCurrentValueAtOnce) {
    std::vector<QString> items;
    di::Subscription sub = container->listen(
        nowPlayingProvider,
        [&](const auto&, const di::AsyncValue<std::optional<MediaItem>>& v) {
            items.push_back(v.requireValue() ? v.requireValue()->id : QStringLiteral("none"));
        },
        {.fireImmediately = true});
    std::vector<bool> playing;
    di::Subscription stateSub = container->listen(
        playbackStateStreamProvider, [&](const auto&, const di::AsyncValue<PlaybackState>& v) {
            playing.push_back(v.requireValue().playing);
        });
    loadQueue();
    engine->finishCurrent();
    EXPECT_EQ(items, (std::vector<QString>{"none", "a", "b"}));
    ASSERT_FALSE(playing.empty());
    EXPECT_TRUE(playing.back());

    // A view that starts watching now sees "b" without waiting for a change.
    std::optional<QString> late;
    di::Subscription lateSub = container->listen(
        nowPlayingProvider, [&](const auto&, const auto& v) { late = v.requireValue()->id; },
        {.fireImmediately = true});
    EXPECT_EQ(late, "b");
    EXPECT_EQ(container->read(playbackQueueProvider).requireValue().size(), 2);
}

TEST_F(NowPlayingProvidersTest, PositionFollowsTheCadenceAndDurationTheItem) {
    std::vector<Ms> positions;
    di::Subscription sub = container->listen(
        playbackPositionProvider,
        [&](const auto&, const di::AsyncValue<Ms>& v) { positions.push_back(v.requireValue()); });
    engine->durationOnReady = 3min;
    loadQueue();
    EXPECT_EQ(container->read(playbackDurationProvider).requireValue(), Ms(3min));
    positions.clear();
    engine->setPosition(1s);
    clock->advance(200ms);
    engine->setPosition(1200ms);
    clock->advance(200ms);
    clock->advance(200ms);
    EXPECT_EQ(positions, (std::vector<Ms>{1000ms, 1200ms}));
}

TEST_F(NowPlayingProvidersTest, AutoDisposingProvidersGoWithTheirLastWatcherButDurationStays) {
    {
        di::Subscription a = container->listen(nowPlayingProvider, [](const auto&, const auto&) {});
        di::Subscription b =
            container->listen(playbackDurationProvider, [](const auto&, const auto&) {});
        EXPECT_TRUE(container->exists(nowPlayingProvider));
    }
    ASSERT_TRUE(test::processUntil([&] { return !container->exists(nowPlayingProvider); }, 2s));
    EXPECT_TRUE(container->exists(playbackDurationProvider));

    // Watched again, it starts from the latest value.
    loadQueue();
    EXPECT_EQ(container->read(nowPlayingProvider).requireValue()->id, "a");
}

}  // namespace
}  // namespace vorelune
