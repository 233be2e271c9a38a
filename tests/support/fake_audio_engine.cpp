/*
 * Keeps an engine's state in plain fields, records loads and seeks, and emits signals directly
 * from the call that causes them. State changes go through setState(), which drops repeats, except
 * for a failure. handlerOverFakeEngine() puts the real handler on top.
 */
#include "support/fake_audio_engine.h"

#include "core/audio/vorelune_audio_handler.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune::test {

void FakeAudioEngine::load(EngineSource source, Ms start) {
    loads_.append(Load{source.url, source.headers, start});
    position_ = start;
    duration_.reset();
    setState(EngineState::loading);
    // Planned failures win over autoReady: after failLoads(2) with autoReady set, two loads fail
    // and the third becomes ready.
    if (failuresLeft_ > 0) {
        --failuresLeft_;
        emitFailed();
    } else if (autoReady) {
        emitReady(durationOnReady);
    }
}

void FakeAudioEngine::setNext(std::optional<EngineSource> next) {
    next_ = std::move(next);
}

void FakeAudioEngine::play() {
    if (!playing_) {
        playing_ = true;
        Q_EMIT playingChanged();
    }
}

void FakeAudioEngine::pause() {
    if (playing_) {
        playing_ = false;
        Q_EMIT playingChanged();
    }
}

void FakeAudioEngine::seek(Ms position) {
    seeks_.append(position);
    position_ = position;
    Q_EMIT positionChanged();
}

void FakeAudioEngine::stop() {
    next_.reset();
    duration_.reset();
    position_ = Ms{0};
    setState(EngineState::idle);
}

MediaHeaders FakeAudioEngine::currentHeaders() const {
    if (loads_.isEmpty() || !loads_.last().headers) {
        return {};
    }
    // Asks the source anew on each call, so headers that change during a stream show their present
    // value.
    return loads_.last().headers();
}

void FakeAudioEngine::emitReady(std::optional<Ms> duration) {
    if (duration) {
        duration_ = duration;
        Q_EMIT durationChanged();
    }
    setState(EngineState::ready);
}

void FakeAudioEngine::emitFailed(const QString& message) {
    // Set directly, so a failure emits failed() without a stateChanged() before it.
    state_ = EngineState::idle;
    Q_EMIT failed(message);
}

void FakeAudioEngine::finishCurrent() {
    if (next_) {
        loads_.append(Load{next_->url, next_->headers, Ms{0}});
        // Cleared before the signals, so a slot on advancedToNext() can set the following stream
        // without losing it. The state does not change on a gapless advance.
        next_.reset();
        position_ = Ms{0};
        duration_ = durationOnReady;
        Q_EMIT advancedToNext();
        Q_EMIT durationChanged();
    } else {
        setState(EngineState::ended);
    }
}

void FakeAudioEngine::setPosition(Ms position) {
    position_ = position;
    Q_EMIT positionChanged();
}

void FakeAudioEngine::setState(EngineState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged();
}

std::pair<FakeAudioEngine*, std::shared_ptr<VoreluneAudioHandler>> handlerOverFakeEngine(
    std::shared_ptr<Clock> clock, quint32 seed) {
    auto fake = std::make_unique<FakeAudioEngine>();
    // Taken before the move; the pointer is valid only while the engine lives.
    FakeAudioEngine* engine = fake.get();
    engine->autoReady = true;
    auto handler = std::make_shared<VoreluneAudioHandler>(
        std::move(fake), std::move(clock), std::make_shared<SeededUniformRandom>(seed));
    return {engine, std::move(handler)};
}

}  // namespace vorelune::test
