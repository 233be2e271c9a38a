/*
 * Maps playlist operations to REST calls under one base path. Calls that give a playlist back go
 * through fetchObject or fetchList, which check the answer's shape; the others go through
 * rest::send, which ignores the body. Ids and request bodies are checked while the request is
 * built, so a refused one fails the task before anything is sent.
 */
#include "core/api/clients/http_playlist_client.h"

#include <utility>

#include "core/api/clients/rest_call.h"

namespace vorelune {

namespace {
const QString kPlaylists = rest::kApiPrefix + QStringLiteral("/playlists");

// The id "a/b" gives ".../playlists/a%2Fb". An empty id throws; otherwise a delete would address
// the collection's path instead of one playlist.
QString playlistPath(const QString& id) {
    return kPlaylists + u'/' + rest::pathSegment(id);
}
}  // namespace

HttpPlaylistClient::HttpPlaylistClient(std::shared_ptr<HttpClient> client)
    : client_(std::move(client)) {}

QCoro::Task<QList<Playlist>> HttpPlaylistClient::getPlaylists() {
    RequestOptions request("GET", kPlaylists);
    co_return co_await rest::fetchList(client_, std::move(request), &Playlist::fromJson);
}

QCoro::Task<Playlist> HttpPlaylistClient::getPlaylist(QString id) {
    RequestOptions request("GET", playlistPath(id));
    // A single playlist can hold every track of the catalogue, hence the larger cap.
    request.maxBodyBytes = rest::kMaxTrackListBytes;
    co_return co_await rest::fetchObject(client_, std::move(request), &Playlist::fromJson);
}

QCoro::Task<Playlist> HttpPlaylistClient::createPlaylist(Json body) {
    RequestOptions request("POST", kPlaylists);
    request.data = rest::copyBody(body);
    co_return co_await rest::fetchObject(client_, std::move(request), &Playlist::fromJson);
}

QCoro::Task<Playlist> HttpPlaylistClient::renamePlaylist(QString id, Json body) {
    RequestOptions request("PATCH", playlistPath(id));
    request.data = rest::copyBody(body);
    co_return co_await rest::fetchObject(client_, std::move(request), &Playlist::fromJson);
}

QCoro::Task<> HttpPlaylistClient::deletePlaylist(QString id) {
    RequestOptions request("DELETE", playlistPath(id));
    co_await rest::send(client_, std::move(request));
}

QCoro::Task<> HttpPlaylistClient::addTracks(QString id, Json body) {
    RequestOptions request("POST", playlistPath(id) + QStringLiteral("/tracks"));
    request.data = rest::copyBody(body);
    co_await rest::send(client_, std::move(request));
}

QCoro::Task<> HttpPlaylistClient::removeTrack(QString id, QString trackId) {
    // The two ids are encoded separately, so only the slashes written here divide the path.
    RequestOptions request(
        "DELETE", playlistPath(id) + QStringLiteral("/tracks/") + rest::pathSegment(trackId));
    co_await rest::send(client_, std::move(request));
}

}  // namespace vorelune
