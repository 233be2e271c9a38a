#include "features/search/providers/search_tracks_provider.h"

#include <stdexcept>

// Placeholder definitions; replaced by the real search.
namespace vorelune {

QCoro::Task<QList<Track>> searchTracks(std::shared_ptr<CatalogClient>, QString) {
    throw std::logic_error("search not built yet");
    co_return QList<Track>{};
}

const di::Family<di::FutureProvider<QList<Track>>, QString> searchTracksProvider{
    [](di::Ref&, QString query) { return searchTracks(nullptr, query); },
    {.name = "searchTracksProvider", .autoDispose = true}};

}  // namespace vorelune
