#include "features/player/providers/play_tracks.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <exception>
#include <memory>
#include <utility>

#include "core/audio/player.h"
#include "core/di/container.h"
#include "features/player/providers/cast_route.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcPlayTracks, "vorelune.player", QtWarningMsg)

// Runs detached; owns what it needs.
QCoro::Task<> playWhereListening(std::shared_ptr<Player> player, std::shared_ptr<CastRoute> route,
                                 QList<Track> tracks, int index, bool single) {
    try {
        if (!route || !route->state().casting) {
            if (single) {
                co_await player->playTrack(tracks.first());
            } else {
                co_await player->playFromQueue(std::move(tracks), index);
            }
            co_return;
        }
        // The queue is published as soon as the load starts; a load that
        // fails here (this machine may not reach a stream the receiver can)
        // still leaves it for the receiver. One replaced by a later press is
        // not cast: that press casts its own.
        bool current = true;
        try {
            current = co_await player->loadQueue(std::move(tracks), index);
        } catch (const std::exception& failure) {
            qCInfo(lcPlayTracks) << "loading the queue here failed while casting:"
                                 << failure.what();
        }
        if (current) {
            route->castQueue();
        }
    } catch (const std::exception& failure) {
        qCWarning(lcPlayTracks) << "playback failed:" << failure.what();
    }
}

void start(di::Container& container, QList<Track> tracks, int index, bool single) {
    if (tracks.isEmpty() || index < 0 || index >= tracks.size()) {
        return;
    }
    std::shared_ptr<Player> player;
    std::shared_ptr<CastRoute> route;
    try {
        player = container.read(playerProvider);
        route = container.read(castRouteProvider);
    } catch (const std::exception& failure) {
        qCWarning(lcPlayTracks) << "no player:" << failure.what();
        return;
    }
    playWhereListening(std::move(player), std::move(route), std::move(tracks), index, single);
}

}  // namespace

void playTracks(di::Container& container, QList<Track> tracks, int index) {
    start(container, std::move(tracks), index, false);
}

void playTrack(di::Container& container, Track track) {
    start(container, QList<Track>{std::move(track)}, 0, true);
}

}  // namespace vorelune
