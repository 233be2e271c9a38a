/*
 * Plays a queue on an engine that knows only the current stream and the one after it. Commands
 * change the state in Private and drive the engine; the engine's signals come back through
 * handlers that update the same state and emit the player's own signals. updateNext has to follow
 * a change of index, order or repeat mode, or the engine would glide into the wrong item.
 * emitEvent then publishes a snapshot and starts or stops the position timer. setSources suspends
 * its caller until the stream opens, fails or is replaced by a later load.
 */
#include "core/audio/audio_player.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <numeric>

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(playerLog, "vorelune.audio", QtWarningMsg)

// One load waiting for the engine: resolved by ready, failed, or a later load.
struct LoadWait {
    bool done = false;
    std::optional<QString> error;
    // Empty until the coroutine suspends; the answer may come before that, and `done` then spares
    // the suspension.
    std::coroutine_handle<> waiter;
};

// Owns nothing: GCC 12 may destroy an awaiter temporary twice.
struct LoadAwaiter {
    // Stays valid while suspended because the frame of setSources holds a shared reference to the
    // wait.
    LoadWait* wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const {
        // A failed or replaced load leaves setSources as an exception from here.
        if (wait->error) {
            throw AudioLoadError(*wait->error);
        }
    }
};

EngineSource engineSource(const AudioSource& source) {
    return EngineSource{.url = source.url, .headers = source.headers};
}

}  // namespace

struct AudioPlayer::Private {
    AudioPlayer* q = nullptr;
    std::unique_ptr<AudioEngine> engine;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<UniformRandom> random;

    QList<AudioSource> sources;
    // An index into `sources`, not a place in the play order; empty while there is no queue.
    std::optional<int> currentIndex;
    // The shuffle order; used while shuffle is on.
    QList<int> shuffleOrder;
    // The item the engine will move to by itself, as last given to setNext.
    std::optional<int> engineNext;
    RepeatMode repeatMode = RepeatMode::none;
    bool shuffle = false;
    AudioProcessingState processingState = AudioProcessingState::idle;
    // Whether playing is wanted, not whether sound comes out: it stays true while a stream loads
    // or buffers.
    bool playing = false;
    double speed = 1.0;
    int volume = 100;
    Ms position{0};
    Ms bufferedPosition{0};
    std::optional<Ms> duration;
    PlaybackEvent event;

    std::shared_ptr<LoadWait> pendingLoad;
    Timer positionTimer;
    // The period the timer was last started with, compared to see whether it needs a restart.
    Ms positionTimerInterval{0};

    // Gives 0, 1, 2 and so on while shuffle is off or the shuffle order does not have the queue's
    // size.
    QList<int> order() const {
        if (shuffle && shuffleOrder.size() == sources.size()) {
            return shuffleOrder;
        }
        QList<int> identity(sources.size());
        std::iota(identity.begin(), identity.end(), 0);
        return identity;
    }

    // A new random order; `first` (when given) plays first.
    void reshuffle(std::optional<int> first) {
        QList<int> rest;
        for (int i = 0; i < sources.size(); ++i) {
            if (i != first) {
                rest.append(i);
            }
        }
        // Fisher-Yates, from the last slot down. With four items and `first` = 2, `rest` starts as
        // 0, 1, 3; draws of 1 and then 0 make it 3, 0, 1, so the order becomes 2, 3, 0, 1.
        for (int i = int(rest.size()) - 1; i > 0; --i) {
            std::swap(rest[i], rest[random->nextInt(i + 1)]);
        }
        shuffleOrder.clear();
        if (first && *first >= 0 && *first < sources.size()) {
            shuffleOrder.append(*first);
        }
        shuffleOrder.append(rest);
    }

    // Looks up the item `step` places away in the play order and changes nothing, so the skip
    // commands, hasNext, hasPrevious and updateNext agree. Empty without a queue, or past either
    // end unless the queue repeats.
    std::optional<int> neighbour(int step) const {
        if (!currentIndex || sources.isEmpty()) {
            return std::nullopt;
        }
        // Holds in both directions, so hasNext and hasPrevious are true here even for a queue of
        // one.
        if (repeatMode == RepeatMode::one) {
            return currentIndex;
        }
        const QList<int> list = order();
        const int at = int(list.indexOf(*currentIndex));
        if (at < 0) {
            return std::nullopt;
        }
        const int target = at + step;
        if (target >= 0 && target < list.size()) {
            return list[target];
        }
        if (repeatMode == RepeatMode::all) {
            // The size is added first because % keeps the sign in C++. In a queue of 3, one step
            // back from place 0 gives (-1 + 3) % 3 = 2, and one step on from place 2 gives (3 + 3)
            // % 3 = 0.
            return list[(target + int(list.size())) % int(list.size())];
        }
        return std::nullopt;
    }

    // Keeps the engine's follow-on stream in step with index, order and repeat mode.
    void updateNext() {
        // Remembered because the engine's advancedToNext does not say which item took over.
        engineNext = neighbour(+1);
        if (engineNext) {
            engine->setNext(engineSource(sources[*engineNext]));
        } else {
            engine->setNext(std::nullopt);
        }
    }

    void resolvePending(std::optional<QString> error) {
        // Taken out of the member first, so that a second answer finds nothing pending and the
        // coroutine is not resumed twice.
        std::shared_ptr<LoadWait> wait = std::move(pendingLoad);
        pendingLoad.reset();
        if (!wait || wait->done) {
            return;
        }
        wait->done = true;
        wait->error = std::move(error);
        if (wait->waiter) {
            // Resumed from the event loop, not from inside the engine's signal.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [wait] { wait->waiter.resume(); },
                Qt::QueuedConnection);
        }
    }

    // Whether the engine holds the current item (not failed, not ended).
    bool hasStream() const {
        return processingState == AudioProcessingState::loading ||
               processingState == AudioProcessingState::buffering ||
               processingState == AudioProcessingState::ready;
    }

    // The value is stored before the signal, so a slot that reads processingState() sees the new
    // one.
    void setProcessingState(AudioProcessingState state) {
        if (processingState == state) {
            return;
        }
        processingState = state;
        Q_EMIT q->processingStateChanged();
    }

    void setPlaying(bool value) {
        if (playing == value) {
            return;
        }
        playing = value;
        Q_EMIT q->playingChanged();
    }

    // Passes the engine's position on when it differs from the last one.
    void refreshPosition() {
        const Ms now = engine->position();
        if (now != position) {
            position = now;
            Q_EMIT q->positionChanged();
        }
    }

    void emitEvent() {
        // Read first, so that the snapshot carries the engine's present position and not the last
        // one passed on.
        refreshPosition();
        event = PlaybackEvent{.processingState = processingState,
                              .updatePosition = position,
                              .bufferedPosition = bufferedPosition,
                              .duration = duration,
                              .currentIndex = currentIndex};
        Q_EMIT q->playbackEventChanged();
        updatePositionTimer();
    }

    void updatePositionTimer() {
        const bool running = playing && (processingState == AudioProcessingState::ready ||
                                         processingState == AudioProcessingState::buffering);
        if (!running) {
            positionTimer.cancel();
            return;
        }
        const Ms interval = positionInterval(duration);
        // Restarting a timer that already fits would put off its next tick at each event.
        if (positionTimer.isActive() && interval == positionTimerInterval) {
            return;
        }
        positionTimerInterval = interval;
        positionTimer = clock->periodic(interval, [this] { refreshPosition(); });
    }

    // Opens item `index` in the engine (from its start) and follows it.
    void openItem(int index, Ms start = Ms{0}) {
        currentIndex = index;
        // Cleared before load(), so that a duration reported from inside that call is not wiped
        // afterwards.
        duration.reset();
        setProcessingState(AudioProcessingState::loading);
        engine->load(engineSource(sources[index]), start);
        // load() leaves the stream paused, so a player that is playing has to ask again for each
        // item it opens.
        if (playing) {
            engine->play();
        }
        updateNext();
        Q_EMIT q->currentIndexChanged();
        Q_EMIT q->durationChanged();
        emitEvent();
    }

    void onEngineState() {
        const EngineState state = engine->state();
        switch (state) {
            case EngineState::idle:
                setProcessingState(AudioProcessingState::idle);
                break;
            case EngineState::loading:
                setProcessingState(AudioProcessingState::loading);
                break;
            case EngineState::buffering:
                setProcessingState(AudioProcessingState::buffering);
                break;
            case EngineState::ready:
                setProcessingState(AudioProcessingState::ready);
                break;
            case EngineState::ended:
                // The engine ends only when nothing follows: the queue is
                // over, so nothing plays any more, the engine included (a
                // seek after the end opens the stream again, paused).
                setPlaying(false);
                engine->pause();
                setProcessingState(AudioProcessingState::completed);
                break;
        }
        // Either state shows that the stream opened, which is what setSources waits for. A failure
        // settles the wait in onEngineFailed instead.
        if (state == EngineState::ready || state == EngineState::buffering) {
            resolvePending(std::nullopt);
        }
        emitEvent();
    }

    void onEngineFailed(const QString& message) {
        qCWarning(playerLog) << "stream failed:" << message;
        // Nothing plays any more, the engine included; the next command
        // starts from a clean state.
        setPlaying(false);
        engine->pause();
        // Idle makes hasStream false, so the next play() or skip opens the item anew instead of
        // commanding a broken stream.
        setProcessingState(AudioProcessingState::idle);
        resolvePending(message);
        emitEvent();
    }

    void onAdvanced() {
        if (!engineNext) {
            return;
        }
        // Has to come before updateNext, which starts from this index and overwrites engineNext.
        // In a queue of 3 without repeat or shuffle, going from 0 to 1 sets the index to 1 and
        // engineNext to 2.
        currentIndex = engineNext;
        duration = engine->duration();
        updateNext();
        Q_EMIT q->currentIndexChanged();
        Q_EMIT q->durationChanged();
        emitEvent();
    }
};

AudioPlayer::AudioPlayer(std::unique_ptr<AudioEngine> engine, std::shared_ptr<Clock> clock,
                         std::shared_ptr<UniformRandom> random, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    // Set before the connections, since the handlers emit through it.
    d->q = this;
    d->engine = std::move(engine);
    d->clock = std::move(clock);
    d->random = std::move(random);
    AudioEngine* e = d->engine.get();
    connect(e, &AudioEngine::stateChanged, this, [this] { d->onEngineState(); });
    connect(e, &AudioEngine::failed, this, [this](const QString& m) { d->onEngineFailed(m); });
    connect(e, &AudioEngine::advancedToNext, this, [this] { d->onAdvanced(); });
    connect(e, &AudioEngine::durationChanged, this, [this] {
        const std::optional<Ms> next = d->engine->duration();
        if (next == d->duration) {
            return;
        }
        d->duration = next;
        Q_EMIT durationChanged();
        // Also refits the timer, whose period depends on the duration.
        d->emitEvent();
    });
    connect(e, &AudioEngine::bufferedPositionChanged, this, [this] {
        const Ms next = d->engine->bufferedPosition();
        if (next != d->bufferedPosition) {
            d->bufferedPosition = next;
            Q_EMIT bufferedPositionChanged();
        }
    });
    // While playing the player keeps its own cadence; otherwise the engine
    // reports a position only after a seek or a load, which may land after
    // the command that caused it.
    connect(e, &AudioEngine::positionChanged, this, [this] {
        if (!d->positionTimer.isActive()) {
            d->refreshPosition();
        }
    });
}

AudioPlayer::~AudioPlayer() {
    d->positionTimer.cancel();
    // A load still waiting never resumes: its owner is going too.
    if (d->pendingLoad) {
        d->pendingLoad->waiter = {};
    }
}

QCoro::Task<> AudioPlayer::setSource(AudioSource source, Ms start) {
    return setSources({std::move(source)}, 0, start);
}

QCoro::Task<> AudioPlayer::setSources(QList<AudioSource> sources, int initialIndex, Ms start) {
    d->resolvePending(QStringLiteral("the load was replaced by a later one"));
    // This frame keeps its own reference, because resolvePending drops the one in pendingLoad
    // before the error is read.
    auto wait = std::make_shared<LoadWait>();
    d->sources = std::move(sources);
    if (d->sources.isEmpty()) {
        d->currentIndex.reset();
        d->shuffleOrder.clear();
        d->duration.reset();
        d->engine->stop();
        d->setProcessingState(AudioProcessingState::idle);
        d->updateNext();
        Q_EMIT currentIndexChanged();
        Q_EMIT durationChanged();
        d->emitEvent();
        co_return;
    }
    // An index out of range moves to the nearest end: in a queue of 3, 7 becomes 2 and -1 becomes
    // 0.
    const int index = std::clamp(initialIndex, 0, int(d->sources.size()) - 1);
    // The chosen item goes first, so that with shuffle on all the others are still to come.
    d->reshuffle(index);
    d->pendingLoad = wait;
    // The engine may answer from inside load(): the wait is registered first.
    d->openItem(index, start);
    co_await LoadAwaiter{wait.get()};
}

void AudioPlayer::play() {
    // Recorded first, because openItem starts the engine only when this is set.
    d->setPlaying(true);
    // After a stream broke off, or once the queue is over, playing again
    // opens the current item anew, from its start.
    if ((d->processingState == AudioProcessingState::idle ||
         d->processingState == AudioProcessingState::completed) &&
        d->currentIndex) {
        d->openItem(*d->currentIndex);
        return;
    }
    d->engine->play();
    d->emitEvent();
}

void AudioPlayer::pause() {
    d->setPlaying(false);
    d->engine->pause();
    d->emitEvent();
}

void AudioPlayer::seek(Ms position) {
    d->engine->seek(position);
    // The event may still carry the old position; the timer, or the engine's own report when no
    // timer runs, brings the new one.
    d->emitEvent();
}

void AudioPlayer::seekToNext() {
    const std::optional<int> next = d->neighbour(+1);
    if (!next) {
        return;
    }
    // The same item comes back under repeat one, or under repeat all in a queue of one. An open
    // stream is just rewound; without one the item has to be opened.
    if (next == d->currentIndex && d->hasStream()) {
        seek(Ms{0});
        return;
    }
    d->openItem(*next);
}

// Goes to the item before however far the current one has played.
void AudioPlayer::seekToPrevious() {
    const std::optional<int> previous = d->neighbour(-1);
    if (!previous) {
        return;
    }
    if (previous == d->currentIndex && d->hasStream()) {
        seek(Ms{0});
        return;
    }
    d->openItem(*previous);
}

bool AudioPlayer::hasNext() const {
    return d->neighbour(+1).has_value();
}

bool AudioPlayer::hasPrevious() const {
    return d->neighbour(-1).has_value();
}

void AudioPlayer::setRepeatMode(RepeatMode mode) {
    // Folded before the comparison, so that asking for group while the mode is already all changes
    // nothing.
    if (mode == RepeatMode::group) {
        mode = RepeatMode::all;
    }
    if (d->repeatMode == mode) {
        return;
    }
    d->repeatMode = mode;
    // The engine may still hold a follow-on stream chosen under the old mode.
    d->updateNext();
    Q_EMIT repeatModeChanged();
}

void AudioPlayer::setShuffleModeEnabled(bool enabled) {
    if (d->shuffle == enabled) {
        return;
    }
    d->shuffle = enabled;
    if (enabled) {
        // The current item leads the new order, so it plays on undisturbed with all the others
        // after it. Turning shuffle off keeps the item too, and play continues from its place in
        // the queue.
        d->reshuffle(d->currentIndex);
    }
    d->updateNext();
    Q_EMIT shuffleModeEnabledChanged();
}

void AudioPlayer::setSpeed(double speed) {
    if (d->speed == speed) {
        return;
    }
    d->speed = speed;
    d->engine->setSpeed(speed);
    Q_EMIT speedChanged();
}

void AudioPlayer::setVolume(int percent) {
    // Clamped before the comparison, so 150 at volume 100 is no change and emits nothing.
    percent = std::clamp(percent, 0, 100);
    if (d->volume == percent) {
        return;
    }
    d->volume = percent;
    d->engine->setVolume(percent);
    Q_EMIT volumeChanged();
}

const QList<AudioSource>& AudioPlayer::sources() const {
    return d->sources;
}
std::optional<int> AudioPlayer::currentIndex() const {
    return d->currentIndex;
}
QList<int> AudioPlayer::playOrder() const {
    return d->order();
}
RepeatMode AudioPlayer::repeatMode() const {
    return d->repeatMode;
}
bool AudioPlayer::shuffleModeEnabled() const {
    return d->shuffle;
}
AudioProcessingState AudioPlayer::processingState() const {
    return d->processingState;
}
bool AudioPlayer::playing() const {
    return d->playing;
}
double AudioPlayer::speed() const {
    return d->speed;
}
int AudioPlayer::volume() const {
    return d->volume;
}
AudioPlayer::Ms AudioPlayer::position() const {
    return d->position;
}
AudioPlayer::Ms AudioPlayer::bufferedPosition() const {
    return d->bufferedPosition;
}
std::optional<AudioPlayer::Ms> AudioPlayer::duration() const {
    return d->duration;
}
// The snapshot of the last emitEvent: a slot on a single signal such as processingStateChanged may
// find it older than the getters.
const PlaybackEvent& AudioPlayer::playbackEvent() const {
    return d->event;
}

// One 800th of the duration, held between 16 and 200 ms: 80 s gives 100 ms, 4 s gives 5 and is
// raised to 16, 240 s gives 300 and is cut to 200. An unknown duration gives 200.
AudioPlayer::Ms AudioPlayer::positionInterval(std::optional<Ms> duration) {
    const Ms raw = duration ? Ms{duration->count() / 800} : Ms{200};
    return std::clamp(raw, Ms{16}, Ms{200});
}

}  // namespace vorelune
