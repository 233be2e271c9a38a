/*
 * Checks the state and commands behind the full player, the mini player and the queue list,
 * without loading a page. The first tests call pure functions and a bare queue model with tables
 * of inputs. The later ones build the models over the fixture's container and compare what they
 * show with the audio handler, the fake engine and the recorded Cast calls. Local commands are
 * awaited with processUntil before their outcome is read, whereas a published Cast state is read
 * at once, because publish() emits its signal directly.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/player/presentation/full_player_model.h"
#include "features/player/presentation/mini_player_model.h"
#include "features/player/presentation/player_controls.h"
#include "features/player/presentation/player_queue_model.h"
#include "player_screen_fixture.h"

using namespace std::chrono_literals;

namespace vorelune {
namespace {

using Ms = std::chrono::milliseconds;
using test::processUntil;

// Each row of the table gives the inputs in the order item, local state, local position, local
// duration, Cast state, then the values that derivePlayback must return for them.
TEST(PlayerScreenDerivationTest, DerivedValuesComeFromTheCastRouteOnlyWhileItCasts) {
    // The local values differ from both the defaults and the Cast values (position 30 s against 12
    // s, playing against paused), so a field taken from the wrong source shows up as a mismatch.
    PlaybackState local;
    local.playing = true;
    local.shuffleMode = ShuffleMode::all;
    local.repeatMode = RepeatMode::one;
    local.bufferedPosition = 90s;
    const MediaItem item{.id = "a", .duration = Ms{200'000}};
    const CastRouteState casting{.casting = true,
                                 .connected = true,
                                 .isPlaying = false,
                                 .position = 12s,
                                 .duration = Ms{150'000},
                                 .deviceName = "Salon"};
    // Without a duration of its own the route falls back to the item's 200 s, not to the 180 s of
    // the local player. With no item either, the result is zero.
    CastRouteState castingNoDuration = casting;
    castingNoDuration.duration.reset();
    // Connected but not casting: still the local player.
    const CastRouteState connectedOnly{.connected = true, .isPlaying = false, .position = 99s};

    struct Case {
        const char* name;
        PlaybackInputs in;
        DerivedPlayback out;
    };
    // The duration is looked up in steps: the active player first, then the item, then zero. Local
    // with 180 s known gives 180 s; with none it gives the item's 200 s. While casting, shuffle
    // and repeat read as off and the buffered position is absent, whatever the local state holds.
    const Case cases[] = {
        {"nothing known", {}, {}},
        {"local",
         {item, local, 30s, Ms{180'000}, {}},
         {true, 30s, Ms{180'000}, true, RepeatMode::one, 90s}},
        {"local, duration from the item",
         {item, local, 30s, std::nullopt, {}},
         {true, 30s, Ms{200'000}, true, RepeatMode::one, 90s}},
        {"local, no duration anywhere",
         {std::nullopt, local, std::nullopt, std::nullopt, {}},
         {true, 0ms, 0ms, true, RepeatMode::one, 90s}},
        {"connected, not casting",
         {item, local, 30s, Ms{180'000}, connectedOnly},
         {true, 30s, Ms{180'000}, true, RepeatMode::one, 90s}},
        {"casting",
         {item, local, 30s, Ms{180'000}, casting},
         {false, 12s, Ms{150'000}, false, RepeatMode::none, std::nullopt}},
        {"casting, duration from the item",
         {item, local, 30s, Ms{180'000}, castingNoDuration},
         {false, 12s, Ms{200'000}, false, RepeatMode::none, std::nullopt}},
        {"casting, no duration anywhere",
         {std::nullopt, std::nullopt, 30s, Ms{180'000}, castingNoDuration},
         {false, 12s, 0ms, false, RepeatMode::none, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DerivedPlayback d = derivePlayback(c.in);
        // EXPECT rather than ASSERT, so one run reports every wrong field of a row and still goes
        // on to the next row.
        EXPECT_EQ(d.playing, c.out.playing);
        EXPECT_EQ(d.position, c.out.position);
        EXPECT_EQ(d.duration, c.out.duration);
        EXPECT_EQ(d.shuffleOn, c.out.shuffleOn);
        EXPECT_EQ(d.repeatMode, c.out.repeatMode);
        EXPECT_EQ(d.bufferedPosition, c.out.bufferedPosition);
    }
}

// Group is not a stop of the cycle: no mode leads to it, and one press from it lands on none, from
// where the three usual modes follow.
TEST(PlayerScreenDerivationTest, RepeatCyclesNoneAllOneAndGroupFallsBackToNone) {
    EXPECT_EQ(nextRepeatMode(RepeatMode::none), RepeatMode::all);
    EXPECT_EQ(nextRepeatMode(RepeatMode::all), RepeatMode::one);
    EXPECT_EQ(nextRepeatMode(RepeatMode::one), RepeatMode::none);
    EXPECT_EQ(nextRepeatMode(RepeatMode::group), RepeatMode::none);
}

// Times are cut to whole seconds, never rounded up: 65,400 ms reads 1:05 and 3,599,999 ms still
// reads 59:59. From one hour the minutes get two digits, so 3,723 s, which is 3,600 + 2 × 60 + 3,
// reads 1:02:03. A negative time reads as zero.
TEST(PlayerScreenDerivationTest, SeekBarLabelsSwitchToHoursFromOneHour) {
    const std::pair<Ms, const char*> cases[] = {
        {0ms, "0:00"},
        {999ms, "0:00"},
        {Ms{65'400}, "1:05"},
        {Ms{599'000}, "9:59"},
        {Ms{3'599'999}, "59:59"},
        {Ms{3'600'000}, "1:00:00"},
        {Ms{3'723'000}, "1:02:03"},
        {Ms{36'005'000}, "10:00:05"},
        {Ms{-5'000}, "0:00"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(FullPlayerModel::timeLabel(time), QString::fromLatin1(text)) << time.count();
    }
}

TEST(PlayerScreenDerivationTest, LayoutRulesFollowWindowAndBodyWidths) {
    // {window, body}: the button shows whenever the side panel does not.
    EXPECT_TRUE(FullPlayerModel::showsLyricsButton(859, 819));
    EXPECT_FALSE(FullPlayerModel::showsLyricsButton(1280, 1152));
    // A wide window does not decide on its own: the body's width does, and exactly 860 is already
    // enough for the side panel.
    EXPECT_FALSE(FullPlayerModel::showsLyricsButton(2000, 860));
    // A side rail's window between 860 and 987 px, or 1080 and 1115 px.
    EXPECT_TRUE(FullPlayerModel::showsLyricsButton(900, 772));
    EXPECT_TRUE(FullPlayerModel::showsLyricsButton(1100, 844));
    // The limit is inclusive and compared without rounding: 859.5 stays in one column although it
    // would round to 860.
    EXPECT_FALSE(FullPlayerModel::twoColumns(859.5));
    EXPECT_TRUE(FullPlayerModel::twoColumns(860));
    EXPECT_EQ(MiniPlayerModel::barHeight(1099), 64);
    EXPECT_EQ(MiniPlayerModel::barHeight(1100), 72);

    struct Case {
        double width, height, side;
    };
    // The side is the smaller of two clamped values: the width less 64, and 38 % of the height.
    // For 1099 × 2000 the width gives 1035, capped at 420, and the height gives 760, capped at
    // 320, so the side is 320. The floors differ too, 180 for the width and 160 for the height,
    // which is why a low window can go down to 160.
    const Case cases[] = {
        {1300, 1200, 320},  // height caps at 320, under the desktop's 380
        {1100, 900, 320},   // 900 × 0.38 = 342 -> 320
        {1100, 700, 266},   // 700 × 0.38
        {1099, 2000, 320},  // width rule: 1035 -> 420; height 320
        {500, 600, 228},    // 600 × 0.38
        {300, 1000, 236},   // 300 - 64
        {200, 800, 180},    // 136 -> at least 180
        {900, 300, 160},    // 114 -> at least 160
    };
    for (const Case& c : cases) {
        // A product such as 700 × 0.38 need not be exactly 266 in binary, so the comparison allows
        // a few units in the last place.
        EXPECT_DOUBLE_EQ(FullPlayerModel::coverSide(c.width, c.height), c.side)
            << c.width << "x" << c.height;
    }
}

TEST(PlayerScreenDerivationTest, QueueRowsMarkEveryRowOfTheCurrentTrackAndShowDurations) {
    PlayerQueueModel queue;
    // Track "a" is queued twice on purpose: the current track is matched by id, so both of its
    // rows must be marked.
    queue.setItems({MediaItem{.id = "a", .title = "A", .artist = "X", .duration = Ms{4'503'000}},
                    MediaItem{.id = "b", .title = "B", .duration = Ms{65'400}},
                    MediaItem{.id = "a", .title = "A", .artist = "X", .duration = Ms{4'503'000}},
                    MediaItem{.id = "c", .title = "C"}});
    queue.setCurrentId(QStringLiteral("a"));
    auto row = [&](int r, int role) { return queue.data(queue.index(r), role); };
    const bool current[] = {true, false, true, false};
    // 4,503 s is 75 × 60 + 3. Queue rows keep counting minutes past the hour, where the seek bar
    // would read 1:15:03. A row with no duration shows empty text, not 0:00.
    const char* durations[] = {"75:03", "1:05", "75:03", ""};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(row(r, PlayerQueueModel::CurrentRole).toBool(), current[r]) << r;
        EXPECT_EQ(row(r, PlayerQueueModel::DurationTextRole).toString(),
                  QString::fromLatin1(durations[r]))
            << r;
    }
    EXPECT_EQ(row(1, PlayerQueueModel::ArtistRole).toString(), QString());

    // A new current track updates the rows it touches, without a reset.
    QSignalSpy resets(&queue, &QAbstractItemModel::modelReset);
    // Both spies are made after the first fill, so they count only what the later calls emit.
    QSignalSpy changes(&queue, &QAbstractItemModel::dataChanged);
    queue.setCurrentId(QStringLiteral("b"));
    EXPECT_EQ(resets.count(), 0);
    QList<int> touched;
    // Only the row of the top-left index is collected, so one signal spanning rows 0 to 2 would be
    // seen as just 0. The expected list therefore asks for a separate signal for each row, in
    // ascending order: 0 and 2 lose the mark, 1 gains it, and 3 is left alone.
    for (const auto& change : changes) {
        touched.append(change.at(0).toModelIndex().row());
    }
    EXPECT_EQ(touched, (QList<int>{0, 1, 2}));
    EXPECT_FALSE(row(0, PlayerQueueModel::CurrentRole).toBool());
    EXPECT_TRUE(row(1, PlayerQueueModel::CurrentRole).toBool());

    // The same queue again changes nothing.
    queue.setItems({MediaItem{.id = "a", .title = "A", .artist = "X", .duration = Ms{4'503'000}},
                    MediaItem{.id = "b", .title = "B", .duration = Ms{65'400}},
                    MediaItem{.id = "a", .title = "A", .artist = "X", .duration = Ms{4'503'000}},
                    MediaItem{.id = "c", .title = "C"}});
    // The items were built anew, so the model can only skip the reset by comparing their contents.
    EXPECT_EQ(resets.count(), 0);
}

using PlayerScreenModelTest = test::PlayerScreenFixture;

TEST_F(PlayerScreenModelTest, LocalCommandsReachTheHandler) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b"), mediaItem("c")});
    // The queue is already playing when the model is built, so the model has to read the present
    // state at construction and not just wait for the next signal.
    FullPlayerModel model(context());
    ASSERT_TRUE(model.playing());
    EXPECT_EQ(model.playPauseLabel(), QStringLiteral("Mettre en pause"));
    EXPECT_EQ(model.playPauseIcon(), QStringLiteral("pause"));

    model.togglePlayPause();
    // Each command's outcome is awaited before the next one is sent. ASSERT ends the test if the
    // wait runs out, since the later steps build on this state.
    ASSERT_TRUE(processUntil([&] { return !handler->playbackState().playing; }, 5s));
    EXPECT_FALSE(model.playing());
    EXPECT_EQ(model.playPauseLabel(), QStringLiteral("Lire"));
    EXPECT_EQ(model.playPauseIcon(), QStringLiteral("play"));
    model.togglePlayPause();
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }, 5s));

    model.skipToNext();
    ASSERT_TRUE(processUntil([&] { return model.itemTitle() == QStringLiteral("Titre b"); }, 5s));
    model.skipToPrevious();
    ASSERT_TRUE(processUntil([&] { return model.itemTitle() == QStringLiteral("Titre a"); }, 5s));

    // The model takes plain milliseconds, so 42,000 must arrive at the engine as 42 s.
    model.seek(42'000);
    ASSERT_TRUE(processUntil([&] { return !engine->seeks().isEmpty(); }, 5s));
    EXPECT_EQ(engine->seeks().last(), 42s);

    model.toggleShuffle();
    ASSERT_TRUE(processUntil([&] { return model.shuffleOn(); }, 5s));
    EXPECT_EQ(model.shuffleLabel(), QStringLiteral("Désactiver la lecture aléatoire"));
    model.toggleShuffle();
    ASSERT_TRUE(processUntil([&] { return !model.shuffleOn(); }, 5s));
    EXPECT_EQ(model.shuffleLabel(), QStringLiteral("Activer la lecture aléatoire"));

    // Repeat: none -> all -> one -> none, with its icon, label and highlight.
    struct Step {
        RepeatMode mode;
        const char* icon;
        const char* label;
        bool active;
    };
    // None and all share the same icon, so the label and the highlight are what tell them apart.
    const Step steps[] = {
        {RepeatMode::none, "repeat", "Activer la répétition", false},
        {RepeatMode::all, "repeat", "Changer le mode de répétition", true},
        {RepeatMode::one, "repeat_one", "Changer le mode de répétition", true},
        {RepeatMode::none, "repeat", "Activer la répétition", false},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Step 0 looks at the starting state without a press. The three presses that follow must
        // lead back to it.
        if (i > 0) {
            model.cycleRepeat();
        }
        ASSERT_TRUE(processUntil([&] { return model.repeatMode() == steps[i].mode; }, 5s));
        EXPECT_EQ(model.repeatIcon(), QString::fromLatin1(steps[i].icon));
        // The labels hold accented letters, which take several bytes in UTF-8 and would be garbled
        // by the Latin-1 conversion used for the plain icon names.
        EXPECT_EQ(model.repeatLabel(), QString::fromUtf8(steps[i].label));
        EXPECT_EQ(model.repeatActive(), steps[i].active);
    }
    // The route was available all along but not casting, so no local command may have reached it.
    EXPECT_TRUE(cast->calls.isEmpty());
}

TEST_F(PlayerScreenModelTest, WhileCastingCommandsGoToTheRouteAndModesAreOff) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b")});
    // Local repeat is set to all before the cast starts. The test can then show that the mode is
    // hidden while casting, is not moved by cycleRepeat, and is back once the cast ends.
    test::await(handler->setRepeatMode(RepeatMode::all));
    FullPlayerModel full(context());
    MiniPlayerModel mini(context());
    EXPECT_FALSE(full.casting());
    EXPECT_EQ(full.castLabel(), QStringLiteral("Diffuser sur un appareil"));
    EXPECT_EQ(full.castIcon(), QStringLiteral("cast"));
    EXPECT_EQ(full.castingText(), QString());
    EXPECT_EQ(mini.subtitle(), QStringLiteral("Artiste a"));
    EXPECT_FALSE(mini.subtitleIsCast());

    QSignalSpy castChanges(&full, &FullPlayerModel::castChanged);
    cast->publish({.casting = true,
                   .connected = true,
                   .isPlaying = true,
                   .position = 7s,
                   .duration = Ms{3'700'000},
                   .deviceName = QStringLiteral("Salon")});
    // At least one signal is asked for, not an exact number: how many times the model announces
    // the change is left open.
    EXPECT_GE(castChanges.count(), 1);
    EXPECT_TRUE(full.casting());
    EXPECT_EQ(full.castLabel(), QStringLiteral("Cast vers Salon"));
    EXPECT_EQ(full.castIcon(), QStringLiteral("cast_connected"));
    EXPECT_EQ(full.castingText(), QStringLiteral("Diffusion sur Salon"));
    EXPECT_EQ(mini.subtitle(), QStringLiteral("Cast → Salon"));
    EXPECT_TRUE(mini.subtitleIsCast());
    EXPECT_FALSE(full.modesEnabled());
    EXPECT_FALSE(full.repeatActive());
    EXPECT_EQ(full.positionText(), QStringLiteral("0:07"));
    // 3,700 s is one hour plus 100 s, hence 1:01:40.
    EXPECT_EQ(full.durationText(), QStringLiteral("1:01:40"));
    // The local buffer says nothing about the device, so the bar gets 0 while casting.
    EXPECT_EQ(full.bufferedPosition(), 0);

    // The local player is paused for the cast; the derived state is the route's.
    test::await(handler->pause());
    EXPECT_TRUE(full.playing());
    EXPECT_TRUE(mini.playing());
    full.togglePlayPause();
    // The fake route records a command but does not change its own state. The paused state has to
    // be published by hand before the next toggle can mean play.
    cast->publish({.casting = true,
                   .connected = true,
                   .isPlaying = false,
                   .deviceName = QStringLiteral("Salon")});
    full.togglePlayPause();
    // No new state was published after the previous toggle, so the route still reads as paused and
    // this one sends play again instead of pause.
    mini.togglePlayPause();
    full.skipToNext();
    mini.skipToPrevious();
    full.seek(5'000);
    full.toggleShuffle();
    full.cycleRepeat();
    full.openCastSheet();
    // The list is exact and in order. Shuffle and repeat leave no entry between the seek and the
    // sheet, because the modes are off while casting.
    EXPECT_EQ(cast->calls,
              (QStringList{"pause", "play", "play", "next", "previous", "seek 5000", "sheet"}));
    // Lets anything wrongly queued for the local player run first; without this the checks below
    // could pass merely by being early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(handler->playbackState().playing);
    EXPECT_EQ(handler->mediaItem()->id, QStringLiteral("a"));
    EXPECT_EQ(handler->playbackState().shuffleMode, ShuffleMode::none);
    EXPECT_EQ(handler->playbackState().repeatMode, RepeatMode::all);
    EXPECT_TRUE(engine->seeks().isEmpty());

    // Casting stops: back to the local values.
    cast->publish({.connected = true, .deviceName = QStringLiteral("Salon")});
    EXPECT_TRUE(full.modesEnabled());
    EXPECT_TRUE(full.repeatActive());
    EXPECT_EQ(full.castLabel(), QStringLiteral("Diffuser sur un appareil"));
    // The route is still connected, so the icon stays as it was during the cast, although the
    // label is back to the offer.
    EXPECT_EQ(full.castIcon(), QStringLiteral("cast_connected"));
    EXPECT_EQ(mini.subtitle(), QStringLiteral("Artiste a"));
}

TEST_F(PlayerScreenModelTest, TheCastButtonIsOfferedOnlyWithAnAvailableRoute) {
    cast->availableNow = false;
    FullPlayerModel model(context());
    EXPECT_FALSE(model.castAvailable());
    model.openCastSheet();
    EXPECT_TRUE(cast->calls.isEmpty());
    cast->availableNow = true;
    // Setting availableNow emits nothing by itself. Publishing an empty state, which is still not
    // casting, sends the changed signal.
    cast->publish({});
    EXPECT_TRUE(model.castAvailable());

    // Without an override there is no Cast at all.
    di::Container plain(
        std::vector<di::Override>{di::overrideWithValue(audioHandlerProvider, handler)});
    // The container is declared before this model, so it is destroyed after it.
    FullPlayerModel withoutCast(PageContext{plain, router, {}, router->location()});
    EXPECT_FALSE(withoutCast.castAvailable());
    EXPECT_FALSE(withoutCast.casting());
}

TEST_F(PlayerScreenModelTest, PositionTicksTouchOnlyTheSeekBar) {
    playQueue({mediaItem("a", Ms{180'000}), mediaItem("b", Ms{60'000})});
    FullPlayerModel model(context());
    // The queue has to be filled before the spies are made, or its first rows would be counted as
    // changes caused by the ticks.
    ASSERT_EQ(model.queue()->count(), 2);
    QSignalSpy positions(&model, &FullPlayerModel::positionChanged);
    QSignalSpy items(&model, &FullPlayerModel::itemChanged);
    QSignalSpy controls(&model, &FullPlayerModel::controlsChanged);
    QSignalSpy durations(&model, &FullPlayerModel::durationChanged);
    QSignalSpy resets(model.queue(), &QAbstractItemModel::modelReset);
    QSignalSpy rows(model.queue(), &QAbstractItemModel::dataChanged);
    for (int s = 1; s <= 5; ++s) {
        // The engine is moved first, then the virtual clock advances, and the label must show the
        // new second straight after. No real time passes.
        engine->setPosition(Ms{s * 1000});
        clock->advance(200ms);
        EXPECT_EQ(model.positionText(), QStringLiteral("0:0%1").arg(s));
    }
    EXPECT_GE(positions.count(), 5);
    // These must stay at exactly zero: a tick that touched the titles, the controls or the queue
    // would make the page redo them several times a second.
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(controls.count(), 0);
    EXPECT_EQ(durations.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(model.position(), 5000);

    // The next track moves the equaliser without rebuilding the list.
    model.skipToNext();
    ASSERT_TRUE(processUntil([&] { return model.itemTitle() == QStringLiteral("Titre b"); }, 5s));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(
        model.queue()->data(model.queue()->index(1), PlayerQueueModel::CurrentRole).toBool());
    EXPECT_EQ(model.durationText(), QStringLiteral("1:00"));
}

TEST_F(PlayerScreenModelTest, TheItemDrivesTitlesCoverLyricsAndTheMiniPlayer) {
    // Here the models exist before anything plays, so they have to follow the handler from the
    // empty state.
    FullPlayerModel full(context());
    MiniPlayerModel mini(context());
    EXPECT_FALSE(full.hasItem());
    EXPECT_FALSE(mini.active());
    EXPECT_EQ(full.lyrics(), nullptr);
    EXPECT_EQ(full.queue()->count(), 0);

    playQueue({mediaItem("a"), mediaItem("b")});
    EXPECT_TRUE(full.hasItem());
    EXPECT_TRUE(mini.active());
    EXPECT_EQ(full.itemTitle(), QStringLiteral("Titre a"));
    EXPECT_EQ(full.itemArtist(), QStringLiteral("Artiste a"));
    EXPECT_EQ(full.coverFile(), QStringLiteral("a.jpg"));
    // The fixture stores an invalid QVariant under coverUrl, which must read as an empty string.
    EXPECT_EQ(full.coverUrl(), QString());
    EXPECT_EQ(mini.title(), QStringLiteral("Titre a"));
    EXPECT_EQ(mini.coverFile(), QStringLiteral("a.jpg"));
    ASSERT_TRUE(full.lyrics());
    LyricsViewModel* lyrics = full.lyrics();
    EXPECT_EQ(lyrics->trackId(), QStringLiteral("a"));

    full.skipToNext();
    ASSERT_TRUE(processUntil([&] { return mini.title() == QStringLiteral("Titre b"); }, 5s));
    // The lyrics object is kept and only its track changes, so a view holding the pointer stays
    // valid from one track to the next.
    EXPECT_EQ(full.lyrics(), lyrics);
    EXPECT_EQ(lyrics->trackId(), QStringLiteral("b"));

    // A tap on the bar opens the full player; the app bar collapses to home.
    router->go(QStringLiteral("/settings"));
    // The router starts at "/player", so it was first moved elsewhere; otherwise this call would
    // prove nothing.
    mini.openPlayer();
    EXPECT_EQ(router->location(), QStringLiteral("/player"));
    full.collapse();
    EXPECT_EQ(router->location(), QStringLiteral("/home"));
    full.exploreMusic();
    EXPECT_EQ(router->location(), QStringLiteral("/catalog"));
}

TEST_F(PlayerScreenModelTest, WithoutAnAudioHandlerNothingPlaysAndCommandsDoNothing) {
    // A container with no overrides at all. Every command below must return quietly instead of
    // reaching for a handler.
    di::Container bare;
    FullPlayerModel full(PageContext{bare, router, {}, router->location()});
    MiniPlayerModel mini(PageContext{bare, router, {}, router->location()});
    EXPECT_FALSE(full.hasItem());
    EXPECT_FALSE(mini.active());
    full.togglePlayPause();
    mini.skipToNext();
    full.cycleRepeat();
    // Runs whatever the commands may have queued, so that a late effect still falls inside this
    // test.
    QCoreApplication::processEvents();
    EXPECT_FALSE(full.playing());
}

}  // namespace
}  // namespace vorelune
