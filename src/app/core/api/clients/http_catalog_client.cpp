#include "core/api/clients/http_catalog_client.h"

#include <utility>

#include "core/api/clients/rest_call.h"

namespace vorelune {

namespace {
const QString kAlbums = rest::kApiPrefix + QStringLiteral("/catalog/albums");
const QString kTracks = rest::kApiPrefix + QStringLiteral("/catalog/tracks");
const QString kSearch = rest::kApiPrefix + QStringLiteral("/catalog/search");
}  // namespace

// The operations are coroutines so that a refused id fails the returned task
// like any other failure. Nothing touches `this` after the first suspension.
// Requests are built into locals: GCC 12 may destroy a temporary made inside a
// co_await expression twice.

HttpCatalogClient::HttpCatalogClient(std::shared_ptr<HttpClient> client)
    : client_(std::move(client)) {}

QCoro::Task<QList<Album>> HttpCatalogClient::getAlbums() {
    RequestOptions request("GET", kAlbums);
    co_return co_await rest::fetchList(client_, std::move(request), &Album::fromJson);
}

QCoro::Task<Album> HttpCatalogClient::getAlbum(QString id) {
    RequestOptions request("GET", kAlbums + u'/' + rest::pathSegment(id));
    co_return co_await rest::fetchObject(client_, std::move(request), &Album::fromJson);
}

QCoro::Task<QList<Track>> HttpCatalogClient::getTracks() {
    RequestOptions request("GET", kTracks);
    request.maxBodyBytes = rest::kMaxTrackListBytes;
    co_return co_await rest::fetchList(client_, std::move(request), &Track::fromJson);
}

QCoro::Task<Track> HttpCatalogClient::getTrack(QString id) {
    RequestOptions request("GET", kTracks + u'/' + rest::pathSegment(id));
    co_return co_await rest::fetchObject(client_, std::move(request), &Track::fromJson);
}

QCoro::Task<TrackLyrics> HttpCatalogClient::getLyrics(QString id) {
    RequestOptions request("GET",
                           kTracks + u'/' + rest::pathSegment(id) + QStringLiteral("/lyrics"));
    co_return co_await rest::fetchObject(client_, std::move(request), &TrackLyrics::fromJson);
}

QCoro::Task<QList<Track>> HttpCatalogClient::search(QString q) {
    RequestOptions request("GET", kSearch);
    request.query.append({QStringLiteral("q"), q});
    co_return co_await rest::fetchList(client_, std::move(request), &Track::fromJson);
}

}  // namespace vorelune
