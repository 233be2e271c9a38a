#pragma once

#include <QString>
#include <memory>

#include "core/audio/audio_engine.h"

namespace vorelune {

// How the mpv engine plays.
struct MpvOptions {
    // mpv's "ao"; empty: the system's default output. Tests and benchmarks
    // use "null", which needs no audio device.
    QString audioOutput;
};

// The engine over libmpv. The library is loaded (QLibrary) on first use, not
// when the program starts, so that start-up does not pay for it.
class MpvAudioEngine final : public AudioEngine {
    Q_OBJECT
public:
    explicit MpvAudioEngine(MpvOptions options = {}, QObject* parent = nullptr);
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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
