#include "core/audio/audio_player.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "support/async.h"
#include "support/fake_audio_engine.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::FakeAudioEngine;
using Ms = std::chrono::milliseconds;

QList<AudioSource> queueOf(int size) {
    QList<AudioSource> sources;
    for (int i = 0; i < size; ++i) {
        sources.append(AudioSource{.url = QUrl(QStringLiteral("http://s/%1").arg(i)),
                                   .headers = {},
                                   .tag = MediaItem{.id = QString::number(i)}});
    }
    return sources;
}

class AudioPlayerTest : public ::testing::Test {
protected:
    AudioPlayerTest() {
        auto fake = std::make_unique<FakeAudioEngine>();
        engine = fake.get();
        player = std::make_unique<AudioPlayer>(std::move(fake), clock,
                                               std::make_shared<SeededUniformRandom>(7));
    }

    void loadQueue(int size, int index = 0) {
        engine->autoReady = true;
        test::await(player->setSources(queueOf(size), index));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakeAudioEngine* engine = nullptr;
    std::unique_ptr<AudioPlayer> player;
};

// Next and previous in play order: the rows name positions in the play order
// (which is the shuffle order while shuffle is on), -1 for none.
TEST_F(AudioPlayerTest, NextAndPreviousFollowPlayOrderAndLoopMode) {
    struct Case {
        const char* name;
        bool shuffle;
        RepeatMode loop;
        int position;
        int next;
        int previous;
    };
    const Case cases[] = {
        {"in order, middle", false, RepeatMode::none, 1, 2, 0},
        {"in order, first, loop off", false, RepeatMode::none, 0, 1, -1},
        {"in order, last, loop off", false, RepeatMode::none, 3, -1, 2},
        {"in order, last, loop all wraps", false, RepeatMode::all, 3, 0, 2},
        {"in order, first, loop all wraps", false, RepeatMode::all, 0, 1, 3},
        {"in order, loop one stays", false, RepeatMode::one, 2, 2, 2},
        {"shuffled, first, loop off", true, RepeatMode::none, 0, 1, -1},
        {"shuffled, last, loop off", true, RepeatMode::none, 3, -1, 2},
        {"shuffled, last, loop all wraps", true, RepeatMode::all, 3, 0, 2},
        {"shuffled, loop one stays", true, RepeatMode::one, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->setRepeatMode(RepeatMode::none);
        player->setShuffleModeEnabled(false);
        loadQueue(4, 0);
        player->setShuffleModeEnabled(c.shuffle);
        const QList<int> order = player->playOrder();
        for (int i = 0; i < c.position; ++i) {
            player->seekToNext();
        }
        player->setRepeatMode(c.loop);
        ASSERT_EQ(player->currentIndex(), order[c.position]);

        EXPECT_EQ(player->hasNext(), c.next >= 0);
        EXPECT_EQ(player->hasPrevious(), c.previous >= 0);
        // The engine already holds the stream that follows without a gap.
        if (c.next >= 0) {
            ASSERT_TRUE(engine->next());
            EXPECT_EQ(engine->next()->url, queueOf(4)[order[c.next]].url);
        } else {
            EXPECT_FALSE(engine->next());
        }
        if (c.previous >= 0) {
            player->seekToPrevious();
            EXPECT_EQ(player->currentIndex(), order[c.previous]);
        }
    }
}

TEST_F(AudioPlayerTest, ShuffleStartsWithTheCurrentItemAndOffRestoresOrder) {
    loadQueue(6, 3);
    player->setShuffleModeEnabled(true);
    QList<int> order = player->playOrder();
    EXPECT_EQ(order.first(), 3);
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(player->currentIndex(), 3);

    player->setShuffleModeEnabled(false);
    EXPECT_EQ(player->playOrder(), (QList<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(engine->next());
    EXPECT_EQ(engine->next()->url, QUrl(QStringLiteral("http://s/4")));
}

TEST_F(AudioPlayerTest, GaplessAdvanceMovesTheIndexAndTheEndCompletes) {
    loadQueue(2, 0);
    player->play();
    QSignalSpy indexSpy(player.get(), &AudioPlayer::currentIndexChanged);

    engine->finishCurrent();
    EXPECT_EQ(player->currentIndex(), 1);
    EXPECT_EQ(indexSpy.count(), 1);
    EXPECT_EQ(player->playbackEvent().currentIndex, 1);
    EXPECT_FALSE(engine->next());
    EXPECT_EQ(player->processingState(), AudioProcessingState::ready);

    engine->finishCurrent();
    EXPECT_EQ(player->processingState(), AudioProcessingState::completed);
    EXPECT_EQ(player->currentIndex(), 1);
    // The queue is over: nothing plays, the engine included (a seek now must
    // not sound behind a play button), and play starts the last item again.
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(engine->playing());
    const qsizetype loads = engine->loads().size();
    player->play();
    ASSERT_EQ(engine->loads().size(), loads + 1);
    EXPECT_EQ(engine->loads().last().url, QUrl(QStringLiteral("http://s/1")));
    EXPECT_EQ(engine->loads().last().start, Ms{0});
    EXPECT_TRUE(player->playing());
    EXPECT_EQ(player->currentIndex(), 1);
}

TEST_F(AudioPlayerTest, LoadEndsWithTheEngineAndALaterLoadReplacesAnEarlierOne) {
    bool firstFailed = false;
    auto first = [&]() -> QCoro::Task<> {
        try {
            co_await player->setSource(queueOf(1)[0]);
        } catch (const AudioLoadError&) {
            firstFailed = true;
        }
    };
    bool firstDone = false;
    // Named: a coroutine lambda's captures live in the lambda object.
    auto runFirst = [&]() -> QCoro::Task<> {
        co_await first();
        firstDone = true;
    };
    runFirst();
    EXPECT_EQ(player->processingState(), AudioProcessingState::loading);

    bool secondDone = false;
    auto runSecond = [&]() -> QCoro::Task<> {
        co_await player->setSources(queueOf(3), 2);
        secondDone = true;
    };
    runSecond();
    ASSERT_TRUE(test::processUntil([&] { return firstDone; }));
    EXPECT_TRUE(firstFailed);
    EXPECT_FALSE(secondDone);

    engine->emitReady(3min);
    ASSERT_TRUE(test::processUntil([&] { return secondDone; }));
    EXPECT_EQ(player->currentIndex(), 2);
    EXPECT_EQ(player->duration(), Ms(3min));

    engine->failLoads(1);
    EXPECT_THROW(test::await(player->setSource(queueOf(1)[0])), AudioLoadError);
    EXPECT_EQ(player->processingState(), AudioProcessingState::idle);
    EXPECT_FALSE(player->playing());
}

TEST_F(AudioPlayerTest, AStreamThatBreaksOffLeavesAStateTheNextCommandStartsFrom) {
    loadQueue(3, 1);
    player->play();
    engine->emitFailed(QStringLiteral("connection reset"));
    EXPECT_EQ(player->processingState(), AudioProcessingState::idle);
    EXPECT_FALSE(player->playing());
    EXPECT_EQ(player->currentIndex(), 1);

    // Play opens the current item again.
    player->play();
    EXPECT_EQ(engine->loads().size(), 2);
    EXPECT_EQ(engine->loads().last().url, QUrl(QStringLiteral("http://s/1")));
    EXPECT_EQ(player->processingState(), AudioProcessingState::ready);
    EXPECT_TRUE(player->playing());

    // With loop one, a skip after a failure opens the item instead of seeking
    // in nothing.
    player->setRepeatMode(RepeatMode::one);
    engine->emitFailed();
    player->seekToNext();
    EXPECT_EQ(engine->loads().size(), 3);
    EXPECT_EQ(player->currentIndex(), 1);
}

TEST_F(AudioPlayerTest, PositionIntervalIsDurationOver800Clamped) {
    const std::pair<std::optional<Ms>, Ms> cases[] = {
        {Ms(3min), 200ms}, {Ms(10s), 16ms}, {Ms(80s), 100ms}, {Ms(0), 16ms}, {std::nullopt, 200ms},
    };
    for (const auto& [duration, interval] : cases) {
        EXPECT_EQ(AudioPlayer::positionInterval(duration), interval);
    }
}

TEST_F(AudioPlayerTest, PositionIsPassedOnAtTheCadenceWhilePlayingAndOnceWhenEqual) {
    for (const auto& [duration, interval] : {std::pair{Ms(3min), 200ms}, {Ms(10s), 16ms}}) {
        SCOPED_TRACE(duration.count());
        engine->durationOnReady = duration;
        loadQueue(1);
        player->play();
        QSignalSpy spy(player.get(), &AudioPlayer::positionChanged);

        engine->setPosition(1000ms);
        clock->advance(interval - 1ms);
        EXPECT_EQ(spy.count(), 0);
        clock->advance(1ms);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(player->position(), 1000ms);
        // Same position again: nothing new.
        clock->advance(interval * 3);
        EXPECT_EQ(spy.count(), 1);
        engine->setPosition(1100ms);
        clock->advance(interval);
        EXPECT_EQ(spy.count(), 2);

        // Paused: no periodic refresh, only playback events and the
        // engine's report after a seek.
        player->pause();
        EXPECT_EQ(clock->pendingTimers(), 0);
        player->seek(5s);
        EXPECT_EQ(player->position(), 5000ms);
        EXPECT_EQ(spy.count(), 3);
    }
}

TEST_F(AudioPlayerTest, VolumeAndSpeedReachTheEngine) {
    player->setVolume(40);
    player->setSpeed(1.5);
    EXPECT_EQ(engine->volume(), 40);
    EXPECT_EQ(engine->speed(), 1.5);
    player->setVolume(140);
    EXPECT_EQ(engine->volume(), 100);
}

}  // namespace
}  // namespace vorelune
