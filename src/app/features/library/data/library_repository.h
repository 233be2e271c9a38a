#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "core/api/clients/library_client.h"
#include "core/di/provider.h"
#include "core/models/track.h"

namespace vorelune {

// The signed-in account's favourites on the server. No retry of its own: the
// shared client already resends the read, and a toggle sent twice would flip
// the flag back.
//
// Each operation asks for the current library client when it is called, so
// a server or account changed in the meantime is used at once.
class LibraryRepository {
public:
    using ClientLookup = std::function<std::shared_ptr<LibraryClient>()>;

    explicit LibraryRepository(ClientLookup client);

    // The favourite tracks, in the server's order.
    QCoro::Task<QList<Track>> getFavorites() const;
    // Asks the server to flip the favourite flag of `trackId`.
    QCoro::Task<> toggleFavorite(QString trackId) const;

private:
    ClientLookup client_;
};

// Lives while something watches it.
extern const di::Provider<std::shared_ptr<LibraryRepository>> libraryRepositoryProvider;

}  // namespace vorelune
