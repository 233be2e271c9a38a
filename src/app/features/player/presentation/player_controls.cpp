#include "features/player/presentation/player_controls.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <algorithm>
#include <exception>
#include <functional>

#include "core/audio/now_playing_providers.h"
#include "core/audio/player.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(playerScreensLog, "vorelune.player", QtWarningMsg)

using Ms = std::chrono::milliseconds;

// A stream provider's latest value, or none while loading or after a failure
// (a missing audio handler included).
template <class T>
std::optional<T> latest(const di::AsyncValue<T>& value) {
    if (value.hasError() || !value.hasValue()) {
        return std::nullopt;
    }
    return *value.valueOrNull();
}

// A transport command of the local player, fire-and-forget: a failure is
// logged, the published state says the rest.
QCoro::Task<> runLocal(std::shared_ptr<Player> player,
                       std::function<QCoro::Task<>(Player&)> command) {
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
    if (in.cast.casting) {
        out.playing = in.cast.isPlaying;
        out.position = in.cast.position;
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

PlayerControls::PlayerControls(di::Container& container, Follow follow, QObject* parent)
    : QObject(parent), container_(container), watcher_(container) {
    watcher_.watch(
        castRouteProvider, [this](const std::shared_ptr<CastRoute>& route) { followRoute(route); },
        [this](std::exception_ptr) { followRoute(nullptr); });

    watcher_.watch(
        nowPlayingProvider,
        [this](const di::AsyncValue<std::optional<MediaItem>>& value) {
            std::optional<MediaItem> item = latest(value).value_or(std::nullopt);
            if (item != inputs_.item) {
                inputs_.item = std::move(item);
                Q_EMIT itemChanged();
                // The duration falls back on the item's.
                Q_EMIT durationChanged();
            }
        },
        [this](std::exception_ptr) {
            if (inputs_.item) {
                inputs_.item.reset();
                Q_EMIT itemChanged();
                Q_EMIT durationChanged();
            }
        });

    watcher_.watch(
        playbackStateStreamProvider,
        [this](const di::AsyncValue<PlaybackState>& value) {
            std::optional<PlaybackState> state = latest(value);
            if (state != inputs_.state) {
                inputs_.state = std::move(state);
                Q_EMIT stateChanged();
            }
        },
        [this](std::exception_ptr) {
            if (inputs_.state) {
                inputs_.state.reset();
                Q_EMIT stateChanged();
            }
        });

    if (follow != Follow::everything) {
        return;
    }

    watcher_.watch(
        playbackQueueProvider,
        [this](const di::AsyncValue<QList<MediaItem>>& value) {
            QList<MediaItem> queue = latest(value).value_or(QList<MediaItem>{});
            if (queue != queue_) {
                queue_ = std::move(queue);
                Q_EMIT queueChanged();
            }
        },
        [this](std::exception_ptr) {
            if (!queue_.isEmpty()) {
                queue_.clear();
                Q_EMIT queueChanged();
            }
        });

    watcher_.watch(
        playbackPositionProvider,
        [this](const di::AsyncValue<Ms>& value) {
            const std::optional<Ms> position = latest(value);
            if (position != inputs_.position) {
                inputs_.position = position;
                Q_EMIT positionChanged();
            }
        },
        [this](std::exception_ptr) { inputs_.position.reset(); });

    watcher_.watch(
        playbackDurationProvider,
        [this](const di::AsyncValue<std::optional<Ms>>& value) {
            const std::optional<Ms> duration = latest(value).value_or(std::nullopt);
            if (duration != inputs_.duration) {
                inputs_.duration = duration;
                Q_EMIT durationChanged();
            }
        },
        [this](std::exception_ptr) { inputs_.duration.reset(); });
}

PlayerControls::~PlayerControls() {
    disconnect(routeConnection_);
}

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
        inputs_.cast = cast;
        Q_EMIT castChanged();
        Q_EMIT stateChanged();
        Q_EMIT positionChanged();
        Q_EMIT durationChanged();
    };
    if (route_) {
        routeConnection_ = connect(route_.get(), &CastRoute::changed, this, refresh);
    }
    refresh();
}

bool PlayerControls::castAvailable() const {
    return route_ && route_->available();
}

void PlayerControls::sendLocal(std::function<QCoro::Task<>(Player&)> command) {
    std::shared_ptr<Player> player;
    try {
        player = container_.read(playerProvider);
    } catch (const std::exception& failure) {
        qCWarning(playerScreensLog) << "no player:" << failure.what();
        return;
    }
    runLocal(std::move(player), std::move(command));
}

void PlayerControls::togglePlayPause() {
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
    position = std::max(position, Ms{0});
    if (casting()) {
        route_->seek(position);
    } else {
        sendLocal([position](Player& p) { return p.seek(position); });
    }
}

void PlayerControls::toggleShuffle() {
    if (casting()) {
        return;
    }
    const bool on = !derived().shuffleOn;
    sendLocal([on](Player& p) { return p.setShuffle(on); });
}

void PlayerControls::cycleRepeat() {
    if (casting()) {
        return;
    }
    const RepeatMode next = nextRepeatMode(derived().repeatMode);
    sendLocal([next](Player& p) { return p.setRepeat(next); });
}

void PlayerControls::openCastSheet() {
    if (castAvailable()) {
        route_->openSheet();
    }
}

}  // namespace vorelune
