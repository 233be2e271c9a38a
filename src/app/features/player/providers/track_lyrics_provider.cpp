/*
 * Loads lyrics from the catalogue repository, with a separate asynchronous provider for each track
 * id.
 */
#include "features/player/providers/track_lyrics_provider.h"

#include <qcoro/qcorotask.h>

#include <memory>

#include "features/catalog/data/catalog_repository.h"

namespace vorelune {

const di::Family<di::FutureProvider<TrackLyrics>, QString> trackLyricsProvider{
    [](di::Ref& ref, QString trackId) -> QCoro::Task<TrackLyrics> {
        // Held in the coroutine frame, so the repository stays alive until the request finishes.
        const std::shared_ptr<CatalogRepository> repository = ref.watch(catalogRepositoryProvider);
        co_return co_await repository->getLyrics(trackId);
    },
    {.name = "trackLyricsProvider", .autoDispose = true}};

}  // namespace vorelune
