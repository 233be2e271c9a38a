/*
 * Turns a query text into tracks through the catalog client, with one auto-disposed future per
 * text.
 */
#include "features/search/providers/search_tracks_provider.h"

#include <utility>

#include "core/api/providers/catalog_client_provider.h"

namespace vorelune {

// Both parameters are taken by value, so the coroutine frame keeps them alive across the await.
QCoro::Task<QList<Track>> searchTracks(std::shared_ptr<CatalogClient> client, QString query) {
    // Trimming serves this test only.
    if (query.trimmed().isEmpty()) {
        co_return QList<Track>{};
    }
    co_return co_await client->search(std::move(query));
}

const di::Family<di::FutureProvider<QList<Track>>, QString> searchTracksProvider{
    [](di::Ref& ref, QString query) -> QCoro::Task<QList<Track>> {
        std::shared_ptr<CatalogClient> client = ref.watch(catalogClientProvider);
        co_return co_await searchTracks(std::move(client), std::move(query));
    },
    {.name = "searchTracksProvider", .autoDispose = true}};

}  // namespace vorelune
