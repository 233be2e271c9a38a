#pragma once

#include <QObject>
#include <memory>

#include "core/di/provider.h"

namespace vorelune {

namespace di {
class Container;
}

class SettingsRepository;
class VoreluneAudioHandler;

// The playback volume of the local player: a level in percent, kept across
// runs, and a mute that silences without forgetting the level (it lasts for
// the run only, so that a restart never starts silent by surprise). Every
// change reaches the audio handler at once.
class PlayerVolume : public QObject {
    Q_OBJECT
public:
    // Applies the stored level to the handler.
    PlayerVolume(std::shared_ptr<VoreluneAudioHandler> handler,
                 std::shared_ptr<SettingsRepository> settings, QObject* parent = nullptr);
    ~PlayerVolume() override;

    int level() const { return level_; }
    bool muted() const { return muted_; }
    // What the engine plays at: 0 while muted, else the level.
    int effective() const { return muted_ ? 0 : level_; }

    // Clamped to 0..100; unmutes, since moving the volume means wanting sound.
    // The level is stored when it differs from the stored one.
    void setLevel(int percent);
    void changeBy(int delta) { setLevel(level_ + delta); }
    void setMuted(bool muted);
    void toggleMute() { setMuted(!muted_); }

Q_SIGNALS:
    void changed();

private:
    void apply();

    std::shared_ptr<VoreluneAudioHandler> handler_;
    std::shared_ptr<SettingsRepository> settings_;
    int level_ = 100;
    bool muted_ = false;
};

// The volume for the whole run; read at start-up so that the stored level
// holds before anything plays.
extern const di::Provider<std::shared_ptr<PlayerVolume>> playerVolumeProvider;

// The run's volume, or none when the app has no audio handler (a root without
// a player, as in some tests): the volume's views and commands then do nothing.
std::shared_ptr<PlayerVolume> playerVolumeOf(di::Container& container);

}  // namespace vorelune
