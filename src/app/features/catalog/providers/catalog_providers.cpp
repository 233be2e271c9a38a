/*
 * Defines the catalogue's four providers, two for whole lists and two keyed by id. Each gets the
 * repository from catalogRepositoryProvider and returns what its call yields; an exception from
 * that call passes through to whoever awaits the value.
 */
#include "features/catalog/providers/catalog_providers.h"

#include <qcoro/qcorotask.h>

#include <memory>

#include "features/catalog/data/catalog_repository.h"

namespace vorelune {

const di::FutureProvider<QList<Album>> albumsProvider{
    [](di::Ref& ref) -> QCoro::Task<QList<Album>> {
        // The shared pointer lives in the coroutine's frame, so the repository stays alive until
        // the fetch has finished.
        const std::shared_ptr<CatalogRepository> repository = ref.watch(catalogRepositoryProvider);
        co_return co_await repository->getAlbums();
    },
    {.name = "albumsProvider", .autoDispose = true}};

const di::FutureProvider<QList<Track>> tracksProvider{
    [](di::Ref& ref) -> QCoro::Task<QList<Track>> {
        const std::shared_ptr<CatalogRepository> repository = ref.watch(catalogRepositoryProvider);
        co_return co_await repository->getTracks();
    },
    {.name = "tracksProvider", .autoDispose = true}};

const di::Family<di::FutureProvider<Album>, QString> albumDetailProvider{
    [](di::Ref& ref, QString albumId) -> QCoro::Task<Album> {
        const std::shared_ptr<CatalogRepository> repository = ref.watch(catalogRepositoryProvider);
        co_return co_await repository->getAlbum(albumId);
    },
    {.name = "albumDetailProvider", .autoDispose = true}};

const di::Family<di::FutureProvider<Track>, QString> trackDetailProvider{
    [](di::Ref& ref, QString trackId) -> QCoro::Task<Track> {
        const std::shared_ptr<CatalogRepository> repository = ref.watch(catalogRepositoryProvider);
        co_return co_await repository->getTrack(trackId);
    },
    {.name = "trackDetailProvider", .autoDispose = true}};

}  // namespace vorelune
