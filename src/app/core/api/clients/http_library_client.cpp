/*
 * Reads and toggles favourites through the rest helpers, both under one base path.
 */
#include "core/api/clients/http_library_client.h"

#include <utility>

#include "core/api/clients/rest_call.h"

namespace vorelune {

namespace {
const QString kFavorites = rest::kApiPrefix + QStringLiteral("/library/favorites");
}  // namespace

HttpLibraryClient::HttpLibraryClient(std::shared_ptr<HttpClient> client)
    : client_(std::move(client)) {}

QCoro::Task<QList<Track>> HttpLibraryClient::getFavorites() {
    RequestOptions request("GET", kFavorites);
    // Favourites can hold the whole catalogue, which may exceed the client's default cap.
    request.maxBodyBytes = rest::kMaxTrackListBytes;
    co_return co_await rest::fetchList(client_, std::move(request), &Track::fromJson);
}

QCoro::Task<> HttpLibraryClient::toggleFavorite(Json body) {
    RequestOptions request("POST", kFavorites + QStringLiteral("/toggle"));
    // A body that is not an object throws here, before anything is sent, and fails the returned
    // task.
    request.data = rest::copyBody(body);
    co_await rest::send(client_, std::move(request));
}

}  // namespace vorelune
