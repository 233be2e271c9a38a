/*
 * Checks the player volume from its provider down to a fake audio engine and the preferences
 * store, then through the models of the full and mini players. Both models are built on the
 * fixture's one context, so a change made through either shows in the other, on the engine and in
 * the store. The restart helper builds a second run over the same store to show what outlives the
 * first.
 */
#include "features/player/providers/player_volume.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/player/presentation/full_player_model.h"
#include "features/player/presentation/mini_player_model.h"
#include "features/player/presentation/volume_control_model.h"
#include "player_screen_fixture.h"

namespace vorelune {
namespace {

using Value = test::FakePreferencesStore::Value;

class PlayerVolumeTest : public test::PlayerScreenFixture {
protected:
    // A later run over the same preferences: a new handler, settings and
    // container, as start-up makes them.
    struct Run {
        // Not owned: the engine belongs to the handler it was moved into and must not be used
        // after that.
        test::FakeAudioEngine* engine = nullptr;
        std::shared_ptr<VoreluneAudioHandler> handler;
        std::shared_ptr<SettingsRepository> settings;
        std::unique_ptr<di::Container> container;
    };

    Run restart() {
        Run run;
        auto fake = std::make_unique<test::FakeAudioEngine>();
        // Taken before the move below, which leaves `fake` null.
        run.engine = fake.get();
        run.handler = std::make_shared<VoreluneAudioHandler>(
            std::move(fake), clock, std::make_shared<SeededUniformRandom>(3));
        // The fixture's own store, so the new run sees what the first one wrote.
        run.settings = std::make_shared<SettingsRepository>(store, *clock);
        run.container = std::make_unique<di::Container>(std::vector<di::Override>{
            di::overrideWithValue(audioHandlerProvider, run.handler),
            di::overrideWithValue(settingsRepositoryProvider, run.settings)});
        // Read for its effect: the test looks at the new engine's volume before it reads the
        // provider itself.
        run.container->read(playerVolumeProvider);
        return run;
    }

    // Empty as long as nothing was written, which keeps "never stored" apart from a stored 0.
    std::optional<Value> stored() const {
        const auto& values = store.values();
        const auto it = values.find(QStringLiteral("player_volume"));
        return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
    }
};

TEST_F(PlayerVolumeTest, TheLevelReachesTheEngineAndSurvivesARestart) {
    auto volume = container->read(playerVolumeProvider);
    EXPECT_EQ(volume->level(), 100);
    EXPECT_EQ(engine->volume(), 100);
    // Reading the default of 100 does not write it.
    EXPECT_FALSE(stored());

    volume->setLevel(35);
    EXPECT_EQ(engine->volume(), 35);
    EXPECT_EQ(stored(), Value(qint64{35}));
    // Levels are held to 0..100: 140 becomes 100 and -3 becomes 0.
    volume->setLevel(140);
    EXPECT_EQ(volume->level(), 100);
    volume->setLevel(-3);
    EXPECT_EQ(engine->volume(), 0);
    // Neither the default nor a limit, so finding 42 after the restart proves that it was
    // restored.
    volume->setLevel(42);

    // Muting silences the engine without touching the stored level.
    volume->setMuted(true);
    EXPECT_EQ(engine->volume(), 0);
    EXPECT_EQ(volume->level(), 42);
    EXPECT_EQ(stored(), Value(qint64{42}));

    // The first run is still muted here; the new one starts at 42 and unmuted, so muting lasts for
    // one run only.
    Run next = restart();
    EXPECT_EQ(next.engine->volume(), 42);
    auto restored = next.container->read(playerVolumeProvider);
    EXPECT_EQ(restored->level(), 42);
    EXPECT_FALSE(restored->muted());
}

TEST_F(PlayerVolumeTest, TheControlMutesOnItsIconAndStepsWithTheWheel) {
    FullPlayerModel full(context());
    MiniPlayerModel mini(context());
    VolumeControlModel& control = *full.volume();
    QSignalSpy miniChanges(mini.volume(), &VolumeControlModel::changed);
    EXPECT_EQ(control.sliderLabel(), QStringLiteral("Volume"));
    EXPECT_EQ(control.iconName(), QStringLiteral("volume_up"));
    EXPECT_EQ(control.muteLabel(), QStringLiteral("Couper le son"));
    EXPECT_EQ(control.levelText(), QStringLiteral("100 %"));

    control.toggleMute();
    EXPECT_TRUE(mini.volume()->muted());
    EXPECT_EQ(engine->volume(), 0);
    EXPECT_EQ(control.iconName(), QStringLiteral("volume_off"));
    EXPECT_EQ(control.muteLabel(), QStringLiteral("Rétablir le son"));
    EXPECT_EQ(control.levelText(), QStringLiteral("Muet"));
    control.toggleMute();
    EXPECT_EQ(engine->volume(), 100);
    // One signal for each toggle, although both were made on the full player's control.
    EXPECT_EQ(miniChanges.count(), 2);

    // Wheel deltas in eighths of a degree, 120 a notch; a touchpad's small
    // ones add up. Turning the wheel also unmutes.
    struct Turn {
        QList<int> deltas;
        int level;
    };
    // The rows run in order and carry over both level and leftover delta. A notch is 5 levels: 40
    // + 40 = 80 moves nothing, the next 40 completes 120 and gives 85 + 5 = 90. 600 would give 85
    // + 25 = 110 and stops at 100.
    const Turn turns[] = {
        {{-120}, 95},     {{-240}, 85}, {{40, 40}, 85}, {{40}, 90},
        {{-30, -30}, 90}, {{-60}, 85},  {{600}, 100},   {{-2400}, 0},
    };
    for (const Turn& turn : turns) {
        for (int delta : turn.deltas) {
            control.wheel(delta);
        }
        EXPECT_EQ(control.level(), turn.level) << turn.deltas.first();
    }
    // Level 0 shows the same icon as muting.
    EXPECT_EQ(control.iconName(), QStringLiteral("volume_off"));
    control.toggleMute();
    control.wheel(120);
    EXPECT_FALSE(control.muted());
    EXPECT_EQ(engine->volume(), 5);
    EXPECT_EQ(control.iconName(), QStringLiteral("volume_down"));
    EXPECT_EQ(stored(), Value(qint64{5}));
}

}  // namespace
}  // namespace vorelune
