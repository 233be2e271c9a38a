#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
    // A remote cover as a local file for the desktop, or none.
    using ArtFiles = std::function<QCoro::Task<std::optional<QUrl>>(QUrl)>;

    // `raise` brings the window forward, `quit` ends the program; `artFiles`
    // turns a cover address into a local file (without it, only covers that
    // are local files already are shown).
    DesktopControlsBridge(di::Container& container, MediaControls& controls,
                          std::function<void()> raise, std::function<void()> quit,
                          ArtFiles artFiles = {}, QObject* parent = nullptr);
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
    // Shows the player's state to the desktop, and tells it of a seek when the
    // position moved further than playback would.
    void show(bool positionMoved);
    void followArt();
    QCoro::Task<> resolveArt(QString trackId, QUrl remote);

    MediaControls& controls_;
    PlayerControls player_;
    std::shared_ptr<PlayerVolume> volume_;
    std::function<void()> raise_;
    std::function<void()> quit_;
    ArtFiles artFiles_;
    // The current track's cover as a local file, once known.
    QString artTrackId_;
    std::optional<QUrl> artFile_;
    // The last position shown and its track, to tell a jump from playback.
    Ms lastPosition_{0};
    QString lastTrackId_;
};

}  // namespace vorelune
