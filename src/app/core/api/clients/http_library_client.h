/*
 * Ties the library interface to HTTP; both calls share one HttpClient, and toggling returns no new
 * state, so callers must fetch favourites again.
 */
#pragma once

#include <memory>

#include "core/api/clients/library_client.h"
#include "core/http/http_client.h"

namespace vorelune {

// LibraryClient over the shared HTTP client.
class HttpLibraryClient final : public LibraryClient {
public:
    explicit HttpLibraryClient(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<Track>> getFavorites() override;
    QCoro::Task<> toggleFavorite(Json body) override;

private:
    std::shared_ptr<HttpClient> client_;
};

}  // namespace vorelune
