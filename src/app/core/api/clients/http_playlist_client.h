/*
 * Ties the playlist interface to HTTP, with one request per call through the shared client.
 */
#pragma once

#include <memory>

#include "core/api/clients/playlist_client.h"
#include "core/http/http_client.h"

namespace vorelune {

// PlaylistClient over the shared HTTP client.
class HttpPlaylistClient final : public PlaylistClient {
public:
    explicit HttpPlaylistClient(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<Playlist>> getPlaylists() override;
    QCoro::Task<Playlist> getPlaylist(QString id) override;
    QCoro::Task<Playlist> createPlaylist(Json body) override;
    // The id goes into the path and the new name into the body; the result is read from the
    // server's answer, not built from the arguments.
    QCoro::Task<Playlist> renamePlaylist(QString id, Json body) override;
    QCoro::Task<> deletePlaylist(QString id) override;
    QCoro::Task<> addTracks(QString id, Json body) override;
    QCoro::Task<> removeTrack(QString id, QString trackId) override;

private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace vorelune
