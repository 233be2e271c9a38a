#include "features/library/data/library_repository.h"

#include <utility>

#include "core/api/providers/library_client_provider.h"
#include "core/di/errors.h"
#include "core/di/ref.h"

namespace vorelune {

namespace {

// The calls hold their client until they end: a server changed meanwhile
// replaces the client in the container, not under a call in flight.
QCoro::Task<QList<Track>> fetchFavorites(std::shared_ptr<LibraryClient> client) {
    co_return co_await client->getFavorites();
}

QCoro::Task<> sendToggle(std::shared_ptr<LibraryClient> client, QString trackId) {
    // The server spells this key in camel case.
    Json body = {{"trackId", trackId.toStdString()}};
    co_await client->toggleFavorite(std::move(body));
}

}  // namespace

LibraryRepository::LibraryRepository(ClientLookup client) : client_(std::move(client)) {}

QCoro::Task<QList<Track>> LibraryRepository::getFavorites() const {
    return fetchFavorites(client_());
}

QCoro::Task<> LibraryRepository::toggleFavorite(QString trackId) const {
    return sendToggle(client_(), std::move(trackId));
}

const di::Provider<std::shared_ptr<LibraryRepository>> libraryRepositoryProvider{
    [](di::Ref& ref) {
        // The Ref of this build may be freed once the repository is replaced,
        // while a caller still holds the old one: check before touching it.
        LibraryRepository::ClientLookup client = [&ref, alive = ref.alive()] {
            if (!alive) {
                throw di::ProviderDisposedError("libraryRepositoryProvider");
            }
            return ref.read(libraryClientProvider);
        };
        return std::make_shared<LibraryRepository>(std::move(client));
    },
    {.name = "libraryRepositoryProvider", .autoDispose = true}};

}  // namespace vorelune
