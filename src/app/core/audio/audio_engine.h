#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace vorelune {

// The request headers of one media request, computed when the engine opens
// the stream (not when the item is queued), so that a token renewed while a
// long queue plays reaches the next track.
using MediaHeaders = QList<QPair<QByteArray, QByteArray>>;
using MediaHeadersSource = std::function<MediaHeaders()>;

// One stream for the engine.
struct EngineSource {
    QUrl url;
    // Empty: no headers at all.
    MediaHeadersSource headers;
};

// What the engine is doing with its current stream.
enum class EngineState {
    idle,       // nothing loaded
    loading,    // opening the current stream
    buffering,  // playing or ready, waiting for data
    ready,      // playing or ready to play
    ended,      // the current stream ended and no next one was set
};

// Decodes and plays one stream at a time, with the next one opened ahead so
// that it follows without a gap. The audio player (queue, order, repeat modes)
// sits on top of it; the real one is libmpv (platform/), tests use a fake.
// All on the event loop; signals are emitted from it.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    using QObject::QObject;

    // Replaces what is loaded: opens `source` at `start`, paused unless play()
    // is called. Completes loading asynchronously: stateChanged(ready) on
    // success, failed() when the stream cannot be opened or decoded.
    virtual void load(EngineSource source, Ms start = Ms{0}) = 0;
    // The stream that follows the current one without a gap when it ends (or
    // none: the engine then ends). May be called at any time; replaces the
    // previous next stream.
    virtual void setNext(std::optional<EngineSource> next) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(Ms position) = 0;
    virtual void setSpeed(double speed) = 0;
    // 0..100.
    virtual void setVolume(int percent) = 0;
    // Unloads everything.
    virtual void stop() = 0;

    virtual EngineState state() const = 0;
    virtual bool playing() const = 0;
    virtual Ms position() const = 0;
    virtual Ms bufferedPosition() const = 0;
    // None until the current stream's duration is known.
    virtual std::optional<Ms> duration() const = 0;

Q_SIGNALS:
    void stateChanged();
    void playingChanged();
    // Emitted at the engine's own pace (at least every 200 ms while playing,
    // and after a seek); the player decides what it passes on.
    void positionChanged();
    void bufferedPositionChanged();
    void durationChanged();
    // The next stream took over without a gap: it is now the current one and
    // no next stream is set.
    void advancedToNext();
    // The current stream could not be opened or broke off; `message` is for
    // logs and errors (no credentials in it).
    void failed(const QString& message);
};

}  // namespace vorelune
