#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "core/audio/audio_engine.h"
#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune {

// One entry given to the player: a stream, how to ask for it, and the item
// it stands for.
struct AudioSource {
    QUrl url{};
    // Empty: the stream is requested without headers.
    MediaHeadersSource headers{};
    MediaItem tag{};
};

// What the player reports after each change of its playback: the processing
// state, the position data and the current index.
struct PlaybackEvent {
    AudioProcessingState processingState = AudioProcessingState::idle;
    std::chrono::milliseconds updatePosition{0};
    std::chrono::milliseconds bufferedPosition{0};
    std::optional<std::chrono::milliseconds> duration;
    std::optional<int> currentIndex;

    friend bool operator==(const PlaybackEvent&, const PlaybackEvent&) = default;
};

// Raised when a source cannot be loaded; `message` names no credentials.
class AudioLoadError : public std::exception {
public:
    explicit AudioLoadError(QString message)
        : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// The program's audio player: one source or a queue of them, played in order
// or in a shuffle order, with repeat modes, over an AudioEngine that plays one
// stream at a time (and opens the next ahead, so that a queue plays without
// gaps). Each value it exposes has a getter and a change signal.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    AudioPlayer(std::unique_ptr<AudioEngine> engine, std::shared_ptr<Clock> clock,
                std::shared_ptr<UniformRandom> random, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // One source, opened at `start`; completes once it is loaded (ready to
    // play), throws AudioLoadError when it cannot be. A later load replaces an
    // earlier one still under way, which then throws.
    QCoro::Task<> setSource(AudioSource source, Ms start = Ms{0});
    // The sources as one queue, starting at `initialIndex`; the same rules.
    QCoro::Task<> setSources(QList<AudioSource> sources, int initialIndex = 0, Ms start = Ms{0});

    // Accepted at once; playback starts or is starting when it returns.
    void play();
    void pause();
    void seek(Ms position);
    // To the start of the next / previous item in play order (shuffle order
    // while shuffle is on), following the repeat mode; nothing when there is none.
    void seekToNext();
    void seekToPrevious();
    bool hasNext() const;
    bool hasPrevious() const;

    // `group` repeats the whole queue, as `all` does.
    void setRepeatMode(RepeatMode mode);
    // Turning shuffle on draws a new order that starts with the current item.
    void setShuffleModeEnabled(bool enabled);
    void setSpeed(double speed);
    // 0..100.
    void setVolume(int percent);

    const QList<AudioSource>& sources() const;
    std::optional<int> currentIndex() const;
    // The order in which the queue plays (indices into sources()).
    QList<int> playOrder() const;
    RepeatMode repeatMode() const;
    bool shuffleModeEnabled() const;
    AudioProcessingState processingState() const;
    bool playing() const;
    double speed() const;
    int volume() const;
    // The position at the cadence below; bufferedPosition and duration of the
    // current item.
    Ms position() const;
    Ms bufferedPosition() const;
    std::optional<Ms> duration() const;
    const PlaybackEvent& playbackEvent() const;

    // While playing, the position is passed on every (duration / 800),
    // clamped to 16..200 ms, and after each playback event; equal consecutive
    // positions are passed on once.
    static Ms positionInterval(std::optional<Ms> duration);

Q_SIGNALS:
    void playbackEventChanged();
    void currentIndexChanged();
    void repeatModeChanged();
    void shuffleModeEnabledChanged();
    void processingStateChanged();
    void playingChanged();
    void speedChanged();
    void volumeChanged();
    void positionChanged();
    void bufferedPositionChanged();
    void durationChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
