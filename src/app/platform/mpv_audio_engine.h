#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>

#include "core/audio/audio_engine.h"
#include "core/utils/clock.h"

namespace vorelune {

// How the mpv engine plays.
struct MpvOptions {
    // mpv's "ao"; empty: the system's default output. Tests and benchmarks
    // use "null", which needs no audio device.
    QString audioOutput;
    // A server that stops answering for this long fails the stream.
    std::chrono::seconds networkTimeout{15};
    // The library to open; empty: libmpv as installed. Tests point it at a
    // missing file.
    QString libraryName{};
    // Paces the position reads while playing; empty: the system clock.
    std::shared_ptr<Clock> clock{};
    // More of mpv's options, set after ours (tests write the output to a file
    // with "ao-pcm-file").
    QList<QPair<QByteArray, QByteArray>> extraOptions{};
};

// The engine over libmpv. The library is loaded (QLibrary) on the first
// load(), not when the program starts, so that start-up does not pay for it.
// mpv's wake-up callback only queues a call onto this object; every mpv event
// is handled on the event loop.
class MpvAudioEngine final : public AudioEngine {
    Q_OBJECT
public:
    explicit MpvAudioEngine(MpvOptions options = {}, QObject* parent = nullptr);
    // Terminates mpv (no callback reaches this object afterwards).
    ~MpvAudioEngine() override;

    void load(EngineSource source, Ms start = Ms{0}) override;
    void setNext(std::optional<EngineSource> next) override;
    void play() override;
    void pause() override;
    void seek(Ms position) override;
    void setSpeed(double speed) override;
    void setVolume(int percent) override;
    void stop() override;

    EngineState state() const override;
    bool playing() const override;
    Ms position() const override;
    Ms bufferedPosition() const override;
    std::optional<Ms> duration() const override;

    // The failure texts (French, shown to the user through the player).
    static QString libraryMissingMessage();
    static QString libraryIncompatibleMessage();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
