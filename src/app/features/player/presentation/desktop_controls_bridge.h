#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "core/desktop/media_controls.h"
#include "core/di/container.h"
#include "features/player/presentation/player_controls.h"

namespace vorelune {

class PlayerVolume;

// Shows the player on the desktop's media controls and carries the desktop's
// commands to the same routes as the player's buttons: the Cast receiver while
// casting, else the local player. Lives for the whole run, like the service.
class DesktopControlsBridge final : public QObject, public MediaControlsCommands {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    // `raise` brings the window forward, `quit` ends the program.
    DesktopControlsBridge(di::Container& container, MediaControls& controls,
                          std::function<void()> raise, std::function<void()> quit,
                          QObject* parent = nullptr);
    ~DesktopControlsBridge() override;

    // What is shown now.
    MediaControlsState state() const;

    void raise() override;
    void quit() override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekBy(Ms offset) override;
    void setPosition(const QString& trackId, Ms position) override;
    void setShuffle(bool on) override;
    void setRepeat(RepeatMode mode) override;
    void setVolume(int percent) override;

private:
    void publish();
    void followPosition();

    MediaControls& controls_;
    PlayerControls player_;
    std::shared_ptr<PlayerVolume> volume_;
    std::function<void()> raise_;
    std::function<void()> quit_;
    // The last position shown and its track, to tell a jump from playback.
    Ms lastPosition_{0};
    QString lastTrackId_;
};

}  // namespace vorelune
