#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

namespace vorelune {

enum class AudioProcessingState { idle, loading, buffering, ready, completed };
enum class RepeatMode { none, one, all, group };
enum class ShuffleMode { none, all, group };
enum class MediaAction {
    play,
    pause,
    stop,
    skipToNext,
    skipToPrevious,
    seek,
    seekForward,
    seekBackward
};

// A button of a media control surface.
struct MediaControl {
    QString label;  // "Previous", "Play", "Pause", "Next", "Stop"
    MediaAction action;

    friend bool operator==(const MediaControl&, const MediaControl&) = default;
};

// What the audio handler publishes about playback. A value; the handler
// publishes a new one on every change.
struct PlaybackState {
    using Ms = std::chrono::milliseconds;

    AudioProcessingState processingState = AudioProcessingState::idle;
    bool playing = false;
    QList<MediaControl> controls;
    QList<MediaAction> systemActions;
    QList<int> compactActionIndices;
    // The position when this state was published.
    Ms updatePosition{0};
    Ms bufferedPosition{0};
    double speed = 1.0;
    std::optional<int> queueIndex;
    RepeatMode repeatMode = RepeatMode::none;
    ShuffleMode shuffleMode = ShuffleMode::none;

    friend bool operator==(const PlaybackState&, const PlaybackState&) = default;
};

}  // namespace vorelune

Q_DECLARE_METATYPE(vorelune::PlaybackState)
