#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "core/models/json_read.h"
#include "core/models/playlist.h"

namespace vorelune {

// The signed-in account's playlists. Bodies are JSON objects built by the
// caller; their members are sent as given. Failures as for CatalogClient.
class PlaylistClient {
public:
    virtual ~PlaylistClient() = default;

    virtual QCoro::Task<QList<Playlist>> getPlaylists() = 0;
    virtual QCoro::Task<Playlist> getPlaylist(QString id) = 0;
    // `body`: {"name": <new name>}. Gives the created playlist.
    virtual QCoro::Task<Playlist> createPlaylist(Json body) = 0;
    // `body`: {"name": <new name>}. Gives the renamed playlist.
    virtual QCoro::Task<Playlist> renamePlaylist(QString id, Json body) = 0;
    virtual QCoro::Task<> deletePlaylist(QString id) = 0;
    // `body`: {"track_ids": [<track id>, ...]}, appended in that order.
    virtual QCoro::Task<> addTracks(QString id, Json body) = 0;
    virtual QCoro::Task<> removeTrack(QString id, QString trackId) = 0;
};

}  // namespace vorelune
