/*
 * Drives the audio handler over a fake engine that records loads and seeks and finishes or fails a
 * track on command. The tests compare what the player holds, what the handler publishes (state,
 * queue, item) and what the engine was told. The engine's autoReady flag decides whether a load
 * completes by itself or stays pending, which is how a test holds a load open while another
 * command arrives. Retry waits run on a virtual clock, so they pass only when it is advanced.
 * Tests that count loads per case build their own handler for each case or compare with the count
 * before.
 */
#include "core/audio/vorelune_audio_handler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/async.h"
#include "support/fake_audio_engine.h"
#include "support/virtual_clock_run.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using test::FakeAudioEngine;
using Ms = std::chrono::milliseconds;

// Item i has the id that ends URL i of urlsOf(), so a published id and a loaded URL can be checked
// against the same text.
QList<MediaItem> itemsOf(int size) {
    QList<MediaItem> items;
    for (int i = 0; i < size; ++i) {
        items.append(MediaItem{.id = QStringLiteral("t%1").arg(i),
                               .title = QStringLiteral("Titre %1").arg(i)});
    }
    return items;
}

QStringList urlsOf(int size) {
    QStringList urls;
    for (int i = 0; i < size; ++i) {
        urls.append(QStringLiteral("http://s/stream/t%1").arg(i));
    }
    return urls;
}

class AudioHandlerTest : public ::testing::Test {
protected:
    // The handler takes ownership of the engine, so the bare pointer is taken before the move and
    // is valid only while the handler lives. The fixed seed makes random choices repeatable.
    AudioHandlerTest() {
        auto fake = std::make_unique<FakeAudioEngine>();
        engine = fake.get();
        handler = std::make_unique<VoreluneAudioHandler>(std::move(fake), clock,
                                                         std::make_shared<SeededUniformRandom>(3));
    }

    void loadQueue(int size, int index) {
        // Set before the load, which would otherwise stay pending and leave the await below with
        // nothing to end it. It stays on for later loads.
        engine->autoReady = true;
        test::await(handler->loadQueue(itemsOf(size), urlsOf(size), {}, index));
        test::await(handler->play());
    }

    QString currentId() const { return handler->mediaItem() ? handler->mediaItem()->id : "none"; }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakeAudioEngine* engine = nullptr;
    std::unique_ptr<VoreluneAudioHandler> handler;
};

TEST_F(AudioHandlerTest, StartsIdleWithNothingPublished) {
    EXPECT_EQ(handler->playbackState(), PlaybackState{});
    EXPECT_TRUE(handler->queue().isEmpty());
    EXPECT_FALSE(handler->mediaItem());
}

TEST_F(AudioHandlerTest, BroadcastBuildsTheControlsFromThePlayer) {
    // Playing with nothing loaded: the event carries no index.
    test::await(handler->play());
    PlaybackState state = handler->playbackState();
    const QList<MediaControl> playingControls{
        {"Previous", MediaAction::skipToPrevious},
        {"Pause", MediaAction::pause},
        {"Next", MediaAction::skipToNext},
        {"Stop", MediaAction::stop},
    };
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.controls, playingControls);
    EXPECT_EQ(state.systemActions, (QList<MediaAction>{MediaAction::seek, MediaAction::seekForward,
                                                       MediaAction::seekBackward}));
    // Positions in the controls list above: previous, pause and next. Stop, at 3, is left out of
    // the compact view.
    EXPECT_EQ(state.compactActionIndices, (QList<int>{0, 1, 2}));
    EXPECT_EQ(state.queueIndex, std::nullopt);
    EXPECT_EQ(state.processingState, AudioProcessingState::idle);

    // Set before the load, since the engine becomes ready, and takes its duration, during
    // loadQueue().
    engine->durationOnReady = 3min;
    loadQueue(3, 1);
    engine->setPosition(42s);
    test::await(handler->pause());
    state = handler->playbackState();
    EXPECT_FALSE(state.playing);
    // Play takes the slot that Pause had, so compact index 1 is right in both states.
    EXPECT_EQ(state.controls[1], (MediaControl{"Play", MediaAction::play}));
    EXPECT_EQ(state.processingState, AudioProcessingState::ready);
    EXPECT_EQ(state.queueIndex, 1);
    EXPECT_EQ(state.updatePosition, 42s);
    EXPECT_EQ(state.speed, 1.0);
}

TEST_F(AudioHandlerTest, ShuffleAndRepeatModesMapToThePlayerAndBack) {
    loadQueue(3, 0);
    struct RepeatCase {
        RepeatMode given;
        RepeatMode loop;
        RepeatMode published;
    };
    // The player has no group mode of its own here: group turns into all and is published as all,
    // so a caller does not get back what it set.
    for (const RepeatCase& c : {RepeatCase{RepeatMode::one, RepeatMode::one, RepeatMode::one},
                                {RepeatMode::group, RepeatMode::all, RepeatMode::all},
                                {RepeatMode::all, RepeatMode::all, RepeatMode::all},
                                {RepeatMode::none, RepeatMode::none, RepeatMode::none}}) {
        test::await(handler->setRepeatMode(c.given));
        EXPECT_EQ(handler->player().repeatMode(), c.loop);
        EXPECT_EQ(handler->playbackState().repeatMode, c.published);
    }
    struct ShuffleCase {
        ShuffleMode given;
        bool enabled;
        ShuffleMode published;
    };
    // Unlike repeat, shuffle does not widen group to all: it switches shuffling off. Each off case
    // follows an on case, so it has something to switch.
    for (const ShuffleCase& c : {ShuffleCase{ShuffleMode::all, true, ShuffleMode::all},
                                 {ShuffleMode::group, false, ShuffleMode::none},
                                 {ShuffleMode::all, true, ShuffleMode::all},
                                 {ShuffleMode::none, false, ShuffleMode::none}}) {
        QSignalSpy spy(handler.get(), &VoreluneAudioHandler::playbackStateChanged);
        test::await(handler->setShuffleMode(c.given));
        EXPECT_EQ(handler->player().shuffleModeEnabled(), c.enabled);
        EXPECT_EQ(handler->playbackState().shuffleMode, c.published);
    }
}

// Skips in play order, by repeat mode and place in the queue.
TEST_F(AudioHandlerTest, SkipsFollowTheRepeatModeWithoutARestartRule) {
    struct Case {
        const char* name;
        RepeatMode repeat;
        int start;
        bool next;  // else previous
        int expectedIndex;
        bool restarted;  // the same item sought back to its start
    };
    // Index 2 is the last of three items. With repeat none a skip past either end stays where it
    // is; with repeat all, next goes from 2 to 0 and previous from 0 to 2; with repeat one the
    // index stays 1 and the track starts over.
    const Case cases[] = {
        {"next in the middle", RepeatMode::none, 1, true, 2, false},
        {"previous in the middle", RepeatMode::none, 1, false, 0, false},
        {"next on the last, repeat none", RepeatMode::none, 2, true, 2, false},
        {"previous on the first far into the track", RepeatMode::none, 0, false, 0, false},
        {"next on the last, repeat all", RepeatMode::all, 2, true, 0, false},
        {"previous on the first, repeat all", RepeatMode::all, 0, false, 2, false},
        {"next, repeat one", RepeatMode::one, 1, true, 1, true},
        {"previous, repeat one", RepeatMode::one, 1, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is shared by the cases, so the mode left by the previous one is cleared
        // before the new queue is loaded.
        test::await(handler->setRepeatMode(RepeatMode::none));
        loadQueue(3, c.start);
        test::await(handler->setRepeatMode(c.repeat));
        // Paused first, so that the final check shows whether the skip itself started playback.
        test::await(handler->pause());
        // Far into the track, so a rule that made previous restart the current track would show up
        // as an extra seek.
        engine->setPosition(150s);
        const qsizetype loadsBefore = engine->loads().size();
        const qsizetype seeksBefore = engine->seeks().size();

        test::await(c.next ? handler->skipToNext() : handler->skipToPrevious());
        // A move costs one load, a restart one seek. From 2 with repeat all the index becomes 0:
        // one load, no seek, playing. From 2 with repeat none nothing changes: no load, no seek,
        // still paused.
        const bool moved = c.expectedIndex != c.start;
        EXPECT_EQ(handler->player().currentIndex(), c.expectedIndex);
        EXPECT_EQ(currentId(), QStringLiteral("t%1").arg(c.expectedIndex));
        EXPECT_EQ(engine->loads().size(), loadsBefore + (moved ? 1 : 0));
        EXPECT_EQ(engine->seeks().size(), seeksBefore + (c.restarted ? 1 : 0));
        EXPECT_EQ(handler->playbackState().playing, moved || c.restarted);
    }
}

TEST_F(AudioHandlerTest, TheIndexPublishesQueueItemsAndCompletedSkipsToNext) {
    loadQueue(3, 1);
    EXPECT_EQ(handler->queue(), itemsOf(3));
    EXPECT_EQ(currentId(), "t1");

    // The end of a track moves on by itself (gapless).
    engine->finishCurrent();
    EXPECT_EQ(currentId(), "t2");
    EXPECT_EQ(handler->playbackState().queueIndex, 2);

    // At the end with repeat none: completed, nothing next, the item stays.
    engine->finishCurrent();
    EXPECT_EQ(handler->playbackState().processingState, AudioProcessingState::completed);
    EXPECT_EQ(currentId(), "t2");

    // With repeat all the last track is followed by the first.
    loadQueue(2, 1);
    test::await(handler->setRepeatMode(RepeatMode::all));
    engine->finishCurrent();
    EXPECT_EQ(currentId(), "t0");
    EXPECT_EQ(handler->playbackState().processingState, AudioProcessingState::ready);
}

TEST_F(AudioHandlerTest, PlayFromTrackIdPublishesTheItemOrUnknownAndPlays) {
    engine->autoReady = true;
    test::await(handler->playFromTrackId("t9", "http://s/stream/t9", {}, std::nullopt));
    ASSERT_TRUE(handler->mediaItem());
    EXPECT_EQ(handler->mediaItem()->id, "t9");
    EXPECT_EQ(handler->mediaItem()->title, "Unknown");
    EXPECT_TRUE(handler->player().playing());
    EXPECT_EQ(engine->loads().last().url, QUrl("http://s/stream/t9"));
    EXPECT_TRUE(handler->queue().isEmpty());

    // A single track played after a queue is not taken for the queue's item
    // at the same index.
    loadQueue(3, 2);
    // The player's index becomes 0 for the single track, while the published queue still holds t0
    // at 0. Looking the item up by index would wrongly publish t0 instead of x.
    test::await(handler->playFromTrackId("x", "http://s/stream/x", {},
                                         MediaItem{.id = "x", .title = "Seul"}));
    EXPECT_EQ(currentId(), "x");
    EXPECT_EQ(handler->queue().size(), 3);
    EXPECT_EQ(handler->playbackState().queueIndex, 0);
}

TEST_F(AudioHandlerTest, LoadIsTriedThreeTimesWithGrowingWaits) {
    struct Case {
        int failures;
        int expectedLoads;
        std::vector<Ms> waits;
        bool fails;
    };
    // Two failures: the first load fails, a second follows after 300 ms, a third after 600 ms
    // more, and that one works. With three or five failures the third load is the last, with no
    // wait after it. Without a failure there is one load and no wait.
    for (const Case& c : {Case{2, 3, {300ms, 600ms}, false}, Case{3, 3, {300ms, 600ms}, true},
                          Case{5, 3, {300ms, 600ms}, true}, Case{0, 1, {}, false}}) {
        SCOPED_TRACE(c.failures);
        auto fake = std::make_unique<FakeAudioEngine>();
        FakeAudioEngine* e = fake.get();
        e->autoReady = true;
        e->failLoads(c.failures);
        VoreluneAudioHandler h(std::move(fake), clock, std::make_shared<SeededUniformRandom>(1));
        QSignalSpy shown(&h, &VoreluneAudioHandler::loadFailed);
        auto run = test::runJumpingClock<test::ClockedRun<bool>>(
            *clock,
            [](VoreluneAudioHandler& h) -> QCoro::Task<bool> {
                co_await h.playFromTrackId("t1", "http://s/stream/t1", {}, std::nullopt);
                co_return true;
            }(h),
            10s, 1s);
        EXPECT_EQ(e->loads().size(), c.expectedLoads);
        EXPECT_EQ(run.waits, c.waits);
        // A final failure goes two ways: as an exception to the caller of playFromTrackId() and as
        // the loadFailed signal.
        EXPECT_EQ(run.failedWith<AudioLoadError>(), c.fails);
        // The listener hears of a failure once, when the retries are spent.
        ASSERT_EQ(shown.count(), c.fails ? 1 : 0);
        if (c.fails) {
            EXPECT_EQ(shown.first().first().toString(), "broken stream");
        }
        // The item stays published either way; the state is not stuck loading.
        EXPECT_EQ(h.mediaItem()->id, "t1");
        EXPECT_NE(h.playbackState().processingState, AudioProcessingState::loading);
        EXPECT_EQ(h.player().playing(), !c.fails);
    }
}

TEST_F(AudioHandlerTest, HeadersAreAskedForWithTheStreamUrlWhenTheEngineOpensIt) {
    QList<QUrl> asked;
    QByteArray token = "a";
    // The rule refers to token instead of copying it, so a header shows when it was asked for: the
    // second track must carry b, the value at the time it was opened, not a from when the queue
    // was loaded.
    MediaHeadersRule rule = [&](const QUrl& url) {
        asked.append(url);
        return MediaHeaders{{"Authorization", "Bearer " + token}};
    };
    engine->autoReady = true;
    test::await(handler->loadQueue(itemsOf(2), urlsOf(2), rule, 0));
    EXPECT_EQ(engine->currentHeaders(), (MediaHeaders{{"Authorization", "Bearer a"}}));
    token = "b";
    engine->finishCurrent();
    EXPECT_EQ(engine->currentHeaders(), (MediaHeaders{{"Authorization", "Bearer b"}}));
    EXPECT_EQ(asked, (QList<QUrl>{QUrl(urlsOf(2)[0]), QUrl(urlsOf(2)[1])}));
}

// Quick presses: each play command replaces the load before it. The replaced
// load is neither retried nor played, ends without an error, and the last
// command is what the engine, the player and the published state agree on.
TEST_F(AudioHandlerTest, TheLastLoadCommandWins) {
    struct Case {
        const char* name;
        // Whether the first load fails (and waits to be retried) before the
        // second command comes.
        bool firstFailsFirst;
        bool secondIsQueue;
    };
    for (const Case& c : {Case{"replaced while loading", false, false},
                          Case{"replaced while waiting for its retry", true, false},
                          Case{"replaced by a queue", false, true}}) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeAudioEngine>();
        FakeAudioEngine* e = fake.get();
        VoreluneAudioHandler h(std::move(fake), clock, std::make_shared<SeededUniformRandom>(1));
        QSignalSpy shown(&h, &VoreluneAudioHandler::loadFailed);
        // Empty while the first command is still running, false once it ended without an error,
        // true if it threw.
        std::optional<bool> firstFailed;
        // Handler and result are parameters, not captures: the lambda object is gone at the end of
        // this statement, while the coroutine, suspended in its load, goes on and keeps only its
        // parameters.
        [](VoreluneAudioHandler& h, std::optional<bool>& failed) -> QCoro::Task<> {
            try {
                co_await h.playFromTrackId("first", "http://s/stream/first", {}, std::nullopt);
                failed = false;
            } catch (const AudioLoadError&) {
                failed = true;
            }
        }(h, firstFailed);
        if (c.firstFailsFirst) {
            // Fails the pending load. The events then let the handler reach its retry wait, which
            // cannot end yet because the clock stands still.
            e->emitFailed();
            QCoreApplication::processEvents();
        }
        // Switched on only now, so the first load was left pending and the ones after it complete
        // by themselves.
        e->autoReady = true;
        std::optional<bool> secondLoaded;
        if (c.secondIsQueue) {
            [](VoreluneAudioHandler& h, std::optional<bool>& loaded) -> QCoro::Task<> {
                loaded = co_await h.loadQueue(itemsOf(2), urlsOf(2), {}, 1);
                co_await h.play();
            }(h, secondLoaded);
        } else {
            // The task runs on although its return value is dropped.
            h.playFromTrackId("second", "http://s/stream/second", {}, std::nullopt);
        }
        // Well past every retry wait of the first.
        for (int i = 0; i < 20; ++i) {
            // Twenty steps make 2 s, against 300 + 600 = 900 ms of retry waits. Events run after
            // each step, so a coroutine that was woken can act before time moves on.
            clock->advance(100ms);
            QCoreApplication::processEvents();
        }
        const QString last = c.secondIsQueue ? "t1" : "second";
        // One load for each command; a retry of the replaced one would be a third.
        ASSERT_EQ(e->loads().size(), 2);
        EXPECT_EQ(e->loads().last().url.path().section('/', -1), last);
        EXPECT_EQ(firstFailed, false);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(h.mediaItem()->id, last);
        EXPECT_TRUE(h.player().playing());
        EXPECT_TRUE(e->playing());
        EXPECT_EQ(h.playbackState().processingState, AudioProcessingState::ready);
        if (c.secondIsQueue) {
            EXPECT_EQ(secondLoaded, true);
        }
    }
}

// A queue replaced while it loads reports it, so that its caller does not
// start what the later command loaded.
TEST_F(AudioHandlerTest, AReplacedQueueSaysSoAndAPausedStartNeverSounds) {
    // autoReady is still off, so this queue stays pending until the next command replaces it.
    std::optional<bool> firstLoaded;
    [](VoreluneAudioHandler& h, std::optional<bool>& loaded) -> QCoro::Task<> {
        loaded = co_await h.loadQueue(itemsOf(3), urlsOf(3), {}, 0);
    }(*handler, firstLoaded);
    QSignalSpy sounded(engine, &AudioEngine::playingChanged);
    engine->autoReady = true;
    test::await(handler->playFromTrackId("r", "http://s/stream/r", {}, std::nullopt,
                                         {.start = 95s, .play = false}));
    // Lets the replaced queue's coroutine resume, if it has not yet, and store its answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstLoaded, false);
    EXPECT_EQ(engine->loads().last().start, 95s);
    EXPECT_EQ(sounded.count(), 0);
    EXPECT_FALSE(handler->playbackState().playing);
    EXPECT_EQ(handler->playbackState().processingState, AudioProcessingState::ready);
}

}  // namespace
}  // namespace vorelune
