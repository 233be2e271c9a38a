#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include "core/models/json_read.h"
#include "core/models/track.h"

namespace vorelune {

// The signed-in account's favourite tracks. Failures as for CatalogClient.
class LibraryClient {
public:
    virtual ~LibraryClient() = default;

    virtual QCoro::Task<QList<Track>> getFavorites() = 0;
    // `body` is a JSON object, {"trackId": <track id>}; the server flips that
    // track's favourite flag. The answer is not used.
    virtual QCoro::Task<> toggleFavorite(Json body) = 0;
};

}  // namespace vorelune
