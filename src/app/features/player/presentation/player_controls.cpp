/*
 * Merges the local player's streams and the cast route's state into one set of inputs, and sends
 * transport commands to whichever of the two is in charge. Provider callbacks and the route's
 * signal write the inputs first and emit afterwards, so a listener that reads them back sees the
 * new values. Cast commands are direct calls on the route, while local ones run as detached
 * coroutines that log a failure. The commands don't touch the inputs themselves: a change shows
 * once the player or the route publishes it.
 */
#include "features/player/presentation/player_controls.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <algorithm>
#include <exception>
#include <functional>

#include "core/audio/now_playing_providers.h"
#include "core/audio/player.h"
#include "features/player/presentation/player_texts.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(playerScreensLog, "vorelune.player", QtWarningMsg)

using Ms = std::chrono::milliseconds;

// A stream provider's latest value, or none while loading or after a failure
// (a missing audio handler included).
template <class T>
std::optional<T> latest(const di::AsyncValue<T>& value) {
    // An error counts as no value, even if an earlier value is still held beside it.
    if (value.hasError() || !value.hasValue()) {
        return std::nullopt;
    }
    return *value.valueOrNull();
}

// Keeps `slot` on the latest value of `handle` (empty while loading or after
// a failure) and calls `announce` when it changes.
template <class Handle, class T>
void follow(di::ProviderWatcher& watcher, const Handle& handle, T& slot,
            std::function<void()> announce) {
    // The callbacks outlive this call, so `announce` is copied into them, while `slot` is held by
    // reference and must live as long as the watch.
    watcher.watch(
        handle,
        [&slot, announce](const auto& value) {
            T next{};
            if (auto latestValue = latest(value)) {
                next = T(std::move(*latestValue));
            }
            if (next != slot) {
                slot = std::move(next);
                announce();
            }
        },
        [&slot, announce](std::exception_ptr) {
            // Repeated failures announce once: after the first, the slot is already empty.
            if (slot != T{}) {
                slot = T{};
                announce();
            }
        });
}

// A transport command of the local player, fire-and-forget: a failure is
// logged, the published state says the rest.
QCoro::Task<> runLocal(std::shared_ptr<Player> player,
                       std::function<QCoro::Task<>(Player&)> command) {
    // Both parameters are held by value in the coroutine frame, which keeps the player and the
    // callable alive while the command is suspended.
    try {
        co_await command(*player);
    } catch (const std::exception& failure) {
        qCWarning(playerScreensLog) << "player command failed:" << failure.what();
    }
}

}  // namespace

DerivedPlayback derivePlayback(const PlaybackInputs& in) {
    DerivedPlayback out;
    const std::optional<Ms> itemDuration = in.item ? in.item->duration : std::nullopt;
    // A cast overrules the local player entirely: shuffle, repeat and buffered position keep their
    // defaults, whatever the local state says.
    if (in.cast.casting) {
        out.playing = in.cast.isPlaying;
        out.position = in.cast.position;
        // The item's duration fills in for a missing one: with none from the cast and 180000 ms on
        // the item the result is 180000 ms, and with neither it is 0.
        out.duration = in.cast.duration.value_or(itemDuration.value_or(Ms{0}));
        return out;
    }
    out.playing = in.state && in.state->playing;
    out.position = in.position.value_or(Ms{0});
    out.duration = in.duration.value_or(itemDuration.value_or(Ms{0}));
    out.shuffleOn = in.state && in.state->shuffleMode == ShuffleMode::all;
    out.repeatMode = in.state ? in.state->repeatMode : RepeatMode::none;
    out.bufferedPosition = in.state ? std::optional<Ms>(in.state->bufferedPosition) : std::nullopt;
    return out;
}

// The cycle runs none, all, one and back to none. Group is not part of it and also leads to none.
RepeatMode nextRepeatMode(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::none:
            return RepeatMode::all;
        case RepeatMode::all:
            return RepeatMode::one;
        case RepeatMode::one:
        case RepeatMode::group:
            break;
    }
    return RepeatMode::none;
}

PlayerControls::PlayerControls(di::Container& container, Follow following, QObject* parent)
    : QObject(parent), container_(container), watcher_(container) {
    watcher_.watch(
        castRouteProvider, [this](const std::shared_ptr<CastRoute>& route) { followRoute(route); },
        [this](std::exception_ptr) { followRoute(nullptr); });

    // The duration falls back on the item's.
    follow(watcher_, nowPlayingProvider, inputs_.item, [this] {
        Q_EMIT itemChanged();
        Q_EMIT durationChanged();
    });
    follow(watcher_, playbackStateStreamProvider, inputs_.state, [this] {
        // While playing, the state is published again as the position moves:
        // that moves the seek bar, not the controls.
        std::optional<PlaybackState> controls = inputs_.state;
        // The two moving fields are blanked in a copy, so the comparison below sees only what the
        // controls show. If just the buffered position goes from 10 s to 12 s, the copies are
        // equal and only positionChanged is emitted.
        if (controls) {
            controls->updatePosition = {};
            controls->bufferedPosition = {};
        }
        if (controls == announcedState_) {
            Q_EMIT positionChanged();
            return;
        }
        announcedState_ = std::move(controls);
        Q_EMIT stateChanged();
    });
    // Without these watches the queue, position and duration inputs are never filled from the
    // local player, so the derived duration comes from the item.
    if (following != Follow::everything) {
        return;
    }
    follow(watcher_, playbackQueueProvider, queue_, [this] { Q_EMIT queueChanged(); });
    follow(watcher_, playbackPositionProvider, inputs_.position,
           [this] { Q_EMIT positionChanged(); });
    follow(watcher_, playbackDurationProvider, inputs_.duration,
           [this] { Q_EMIT durationChanged(); });
}

PlayerControls::~PlayerControls() {
    // Cut here, while the members still exist, because the connected lambda uses them; QObject's
    // own destructor would drop the connection only after they are gone.
    disconnect(routeConnection_);
}

// Replaces the route, where null means none. The old connection goes first, so a former route can
// no longer trigger a refresh.
void PlayerControls::followRoute(std::shared_ptr<CastRoute> route) {
    disconnect(routeConnection_);
    route_ = std::move(route);
    auto refresh = [this] {
        const CastRouteState cast = route_ ? route_->state() : CastRouteState{};
        if (cast == inputs_.cast) {
            // Availability may have changed on its own.
            Q_EMIT castChanged();
            return;
        }
        // A cast that starts, moves or ends can alter each derived value, so everything that
        // depends on it is announced, but only after the new state is stored.
        inputs_.cast = cast;
        Q_EMIT castChanged();
        Q_EMIT stateChanged();
        Q_EMIT positionChanged();
        Q_EMIT durationChanged();
    };
    if (route_) {
        routeConnection_ = connect(route_.get(), &CastRoute::changed, this, refresh);
    }
    // The new route's current state is read at once, without waiting for its first change.
    refresh();
}

QString PlayerControls::coverFile() const {
    return item() ? player_texts::extraText(item()->extras, "coverFile") : QString();
}

QString PlayerControls::coverUrl() const {
    return item() ? player_texts::extraText(item()->extras, "coverUrl") : QString();
}

bool PlayerControls::castAvailable() const {
    return route_ && route_->available();
}

void PlayerControls::sendLocal(std::function<QCoro::Task<>(Player&)> command) {
    std::shared_ptr<Player> player;
    try {
        // Looked up for each command, and a failed lookup is logged and drops the command instead
        // of throwing into the caller.
        player = container_.read(playerProvider);
    } catch (const std::exception& failure) {
        qCWarning(playerScreensLog) << "no player:" << failure.what();
        return;
    }
    runLocal(std::move(player), std::move(command));
}

void PlayerControls::togglePlayPause() {
    // Derived from the cast while casting, so the choice between pause and play matches the side
    // that receives it.
    const bool playing = derived().playing;
    if (casting()) {
        playing ? route_->pause() : route_->play();
    } else if (playing) {
        sendLocal([](Player& p) { return p.pause(); });
    } else {
        sendLocal([](Player& p) { return p.play(); });
    }
}

void PlayerControls::skipToPrevious() {
    if (casting()) {
        route_->skipToPrevious();
    } else {
        sendLocal([](Player& p) { return p.skipToPrevious(); });
    }
}

void PlayerControls::skipToNext() {
    if (casting()) {
        route_->skipToNext();
    } else {
        sendLocal([](Player& p) { return p.skipToNext(); });
    }
}

void PlayerControls::seek(Ms position) {
    // A negative target becomes the start: -500 ms seeks to 0. There is no upper limit here.
    position = std::max(position, Ms{0});
    if (casting()) {
        route_->seek(position);
    } else {
        sendLocal([position](Player& p) { return p.seek(position); });
    }
}

void PlayerControls::toggleShuffle() {
    setShuffle(!derived().shuffleOn);
}

void PlayerControls::cycleRepeat() {
    setRepeat(nextRepeatMode(derived().repeatMode));
}

void PlayerControls::setShuffle(bool on) {
    // Shuffle and repeat apply to the local player alone, so a request made during a cast is
    // dropped, not kept for later.
    if (casting()) {
        return;
    }
    sendLocal([on](Player& p) { return p.setShuffle(on); });
}

void PlayerControls::setRepeat(RepeatMode mode) {
    if (casting()) {
        return;
    }
    sendLocal([mode](Player& p) { return p.setRepeat(mode); });
}

void PlayerControls::openCastSheet() {
    // This also covers the case of no route, so the pointer is not null below.
    if (castAvailable()) {
        route_->openSheet();
    }
}

}  // namespace vorelune
