#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

#include "core/api/clients/playlist_client.h"
#include "core/api/gateway_retry.h"
#include "core/di/provider.h"
#include "core/models/playlist.h"
#include "core/utils/clock.h"

namespace vorelune {

// The signed-in account's playlists on the server. Every operation, the
// changes included, rides out a short gateway outage (502, 503, 504) with the
// same retry as the catalogue; the shared client does not resend the changes
// itself.
//
// Each operation asks for the current playlist client when it is called, so
// a server or account changed in the meantime is used at once; the call then
// holds what it needs, and ends well even if the repository goes away.
class PlaylistsRepository {
public:
    using ClientLookup = std::function<std::shared_ptr<PlaylistClient>()>;

    PlaylistsRepository(ClientLookup client, std::shared_ptr<Clock> clock);

    // The playlists, in the server's order.
    QCoro::Task<QList<Playlist>> getPlaylists() const;
    // One playlist with its tracks.
    QCoro::Task<Playlist> getPlaylist(QString id) const;
    // Gives the playlist the server created.
    QCoro::Task<Playlist> createPlaylist(QString name) const;
    // Gives the playlist as the server renamed it.
    QCoro::Task<Playlist> renamePlaylist(QString id, QString name) const;
    QCoro::Task<> deletePlaylist(QString id) const;
    // Appends the tracks, in the order given.
    QCoro::Task<> addTracks(QString id, QStringList trackIds) const;
    QCoro::Task<> removeTrack(QString id, QString trackId) const;

    // The gateway retry every operation above goes through.
    template <typename T>
    static QCoro::Task<T> _withTransientRetry(std::shared_ptr<Clock> clock,
                                              std::function<QCoro::Task<T>()> action) {
        return withTransientRetry<T>(std::move(clock), std::move(action));
    }

private:
    ClientLookup client_;
    std::shared_ptr<Clock> clock_;
};

// Lives while something watches it.
extern const di::Provider<std::shared_ptr<PlaylistsRepository>> playlistsRepositoryProvider;

}  // namespace vorelune
