#include "features/library/providers/favorites_provider.h"

#include <stdexcept>

// Placeholder definitions; replaced by the real favourites.
namespace vorelune {

QCoro::Task<QList<Track>> Favorites::build() {
    throw std::logic_error("favourites not built yet");
    co_return QList<Track>{};
}

QCoro::Task<> Favorites::toggle(Track) {
    throw std::logic_error("favourites not built yet");
    co_return;
}

const di::AsyncNotifierProvider<Favorites> favoritesProvider{
    {.name = "favoritesProvider", .autoDispose = true}};

}  // namespace vorelune
