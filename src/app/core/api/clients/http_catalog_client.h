/*
 * Ties the catalogue interface to HTTP, with one GET request per call and the answer read into
 * model records.
 */
#pragma once

#include <memory>

#include "core/api/clients/catalog_client.h"
#include "core/http/http_client.h"

namespace vorelune {

// CatalogClient over the shared HTTP client.
class HttpCatalogClient final : public CatalogClient {
public:
    explicit HttpCatalogClient(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<Album>> getAlbums() override;
    QCoro::Task<Album> getAlbum(QString id) override;
    QCoro::Task<QList<Track>> getTracks() override;
    QCoro::Task<Track> getTrack(QString id) override;
    QCoro::Task<TrackLyrics> getLyrics(QString id) override;
    QCoro::Task<QList<Track>> search(QString q) override;

private:
    // Calls pass a copy of this pointer on, so one under way does not depend on this object.
    std::shared_ptr<HttpClient> client_;
};

}  // namespace vorelune
