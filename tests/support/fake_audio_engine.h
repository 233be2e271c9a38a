#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "core/audio/audio_engine.h"

namespace vorelune {
class Clock;
class VoreluneAudioHandler;
}  // namespace vorelune

namespace vorelune::test {

// An engine that plays nothing: it records what it is asked and lets the
// test say what happens (ready, failure, end of stream, gapless advance,
// position). By default a load stays "loading" until the test answers;
// `autoReady` answers every load with ready at once, `failLoads` fails the
// next loads.
class FakeAudioEngine final : public AudioEngine {
    Q_OBJECT
public:
    struct Load {
        QUrl url;
        MediaHeadersSource headers;
        Ms start{0};
    };

    using AudioEngine::AudioEngine;

    void load(EngineSource source, Ms start = Ms{0}) override;
    void setNext(std::optional<EngineSource> next) override;
    void play() override;
    void pause() override;
    void seek(Ms position) override;
    void setSpeed(double speed) override { speed_ = speed; }
    void setVolume(int percent) override { volume_ = percent; }
    void stop() override;

    EngineState state() const override { return state_; }
    bool playing() const override { return playing_; }
    Ms position() const override { return position_; }
    Ms bufferedPosition() const override { return buffered_; }
    std::optional<Ms> duration() const override { return duration_; }

    // What the engine was asked.
    const QList<Load>& loads() const { return loads_; }
    // The follow-on stream as last set (none: the engine would end).
    const std::optional<EngineSource>& next() const { return next_; }
    QList<Ms> seeks() const { return seeks_; }
    int volume() const { return volume_; }
    double speed() const { return speed_; }
    // The headers the engine would send for the current stream now.
    MediaHeaders currentHeaders() const;

    // Script.
    bool autoReady = false;
    std::optional<Ms> durationOnReady;
    void failLoads(int count) { failuresLeft_ = count; }
    void emitReady(std::optional<Ms> duration = std::nullopt);
    void emitFailed(const QString& message = QStringLiteral("broken stream"));
    // The current stream ends: the next one takes over when set, else the
    // engine ends.
    void finishCurrent();
    void setPosition(Ms position);
    void setState(EngineState state);

private:
    EngineState state_ = EngineState::idle;
    bool playing_ = false;
    Ms position_{0};
    Ms buffered_{0};
    std::optional<Ms> duration_;
    double speed_ = 1.0;
    int volume_ = 100;
    QList<Load> loads_;
    std::optional<EngineSource> next_;
    QList<Ms> seeks_;
    int failuresLeft_ = 0;
};

// The real handler over a fake engine that answers every load with ready at
// once, the set-up of most tests above the engine; `seed` fixes the shuffle
// order. The engine is the handler's.
std::pair<FakeAudioEngine*, std::shared_ptr<VoreluneAudioHandler>> handlerOverFakeEngine(
    std::shared_ptr<Clock> clock, quint32 seed);

}  // namespace vorelune::test
