// Scaffolding for the branches that build the player on top of the engine
// interface; the engine itself replaces this file.
#include "platform/mpv_audio_engine.h"

namespace vorelune {

struct MpvAudioEngine::Private {};

MpvAudioEngine::MpvAudioEngine(MpvOptions, QObject* parent)
    : AudioEngine(parent), d(std::make_unique<Private>()) {}
MpvAudioEngine::~MpvAudioEngine() = default;
void MpvAudioEngine::load(EngineSource, Ms) {
    Q_EMIT failed(QStringLiteral("engine not built yet"));
}
void MpvAudioEngine::setNext(std::optional<EngineSource>) {}
void MpvAudioEngine::play() {}
void MpvAudioEngine::pause() {}
void MpvAudioEngine::seek(Ms) {}
void MpvAudioEngine::setSpeed(double) {}
void MpvAudioEngine::setVolume(int) {}
void MpvAudioEngine::stop() {}
EngineState MpvAudioEngine::state() const {
    return EngineState::idle;
}
bool MpvAudioEngine::playing() const {
    return false;
}
AudioEngine::Ms MpvAudioEngine::position() const {
    return Ms{0};
}
AudioEngine::Ms MpvAudioEngine::bufferedPosition() const {
    return Ms{0};
}
std::optional<AudioEngine::Ms> MpvAudioEngine::duration() const {
    return std::nullopt;
}

}  // namespace vorelune
