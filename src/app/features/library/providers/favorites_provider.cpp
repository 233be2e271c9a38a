#include "features/library/providers/favorites_provider.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "features/library/data/library_repository.h"

namespace vorelune {

QCoro::Task<QList<Track>> Favorites::build() {
    const std::shared_ptr<LibraryRepository> repository = ref().watch(libraryRepositoryProvider);
    // The notifier outlives its pending build, so it may count the end.
    try {
        QList<Track> favorites = co_await repository->getFavorites();
        ++loadsEnded_;
        co_return favorites;
    } catch (...) {
        ++loadsEnded_;
        throw;
    }
}

QCoro::Task<> Favorites::toggle(Track track) {
    const State previous = state();
    const QList<Track>* shown = previous.valueOrNull();
    const QList<Track> current = shown ? *shown : QList<Track>{};

    const auto sameId = [&track](const Track& favorite) { return favorite.id() == track.id(); };
    QList<Track> next;
    if (std::any_of(current.cbegin(), current.cend(), sameId)) {
        std::copy_if(current.cbegin(), current.cend(), std::back_inserter(next),
                     [&sameId](const Track& favorite) { return !sameId(favorite); });
    } else {
        next = current;
        next.append(track.copyWith({.isFavorite = true}));
    }
    setState(State::data(std::move(next)));

    const di::Alive alive = this->alive();
    const quint64 loadsBefore = loadsEnded_;
    try {
        const std::shared_ptr<LibraryRepository> repository = ref().read(libraryRepositoryProvider);
        co_await repository->toggleFavorite(track.id());
    } catch (...) {
        // The server kept its flag. A list loaded meanwhile already says so;
        // otherwise the state from before this toggle comes back as it was.
        if (alive && loadsEnded_ == loadsBefore) {
            setState(previous);
        }
        throw;
    }
}

const di::AsyncNotifierProvider<Favorites> favoritesProvider{
    {.name = "favoritesProvider", .autoDispose = true}};

}  // namespace vorelune
