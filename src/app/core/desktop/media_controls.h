#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "core/audio/playback_state.h"

namespace vorelune {

// The track the desktop's media controls show.
struct MediaControlsTrack {
    using Ms = std::chrono::milliseconds;

    QString id{};
    QString title{};
    QString artist{};
    QString album{};
    std::optional<Ms> length{};
    // A local file only: a cover that needs credentials is never handed over
    // by its address.
    std::optional<QUrl> artFile{};

    friend bool operator==(const MediaControlsTrack&, const MediaControlsTrack&) = default;
};

// What the desktop's media controls show of playback.
struct MediaControlsState {
    using Ms = std::chrono::milliseconds;
    enum class Status { stopped, playing, paused };

    Status status = Status::stopped;
    std::optional<MediaControlsTrack> track{};
    Ms position{0};
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::none;
    // 0..100.
    int volume = 100;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;

    friend bool operator==(const MediaControlsState&, const MediaControlsState&) = default;
};

// The commands the desktop may send, each as the window's own control would.
class MediaControlsCommands {
public:
    using Ms = std::chrono::milliseconds;

    virtual ~MediaControlsCommands() = default;

    virtual void raise() = 0;
    virtual void quit() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Relative to the current position.
    virtual void seekBy(Ms offset) = 0;
    // Only for the current track (`trackId` is its id).
    virtual void setPosition(const QString& trackId, Ms position) = 0;
    virtual void setShuffle(bool on) = 0;
    virtual void setRepeat(RepeatMode mode) = 0;
    // 0..100.
    virtual void setVolume(int percent) = 0;
};

// The desktop's media controls (media keys, the panel's player applet): a
// platform service that shows the state it is given and hands the desktop's
// commands to the app.
class MediaControls : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    using QObject::QObject;

    // The commands go to `commands`, which outlives this service or is
    // replaced by none first.
    virtual void setCommands(MediaControlsCommands* commands) = 0;
    // The current state; the desktop is told what changed.
    virtual void publish(const MediaControlsState& state) = 0;
    // The position jumped (a seek, a new track restarting at 0), as opposed
    // to moving on with playback.
    virtual void seeked(Ms position) = 0;
};

}  // namespace vorelune
