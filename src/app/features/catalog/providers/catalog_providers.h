#pragma once

#include <QList>
#include <QString>

#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/models/album.h"
#include "core/models/track.h"

namespace vorelune {

// The catalogue as the screens watch it. Each value is fetched through the
// catalogue repository when first watched, kept while watched, and dropped
// with its last watcher; invalidating one fetches it again for its watchers.

// Every album, in the server's order.
extern const di::FutureProvider<QList<Album>> albumsProvider;
// Every public track, in the server's order; the last good list stands in
// for a failed fetch while the repository lives.
extern const di::FutureProvider<QList<Track>> tracksProvider;
// One album with its tracks, by album id.
extern const di::Family<di::FutureProvider<Album>, QString> albumDetailProvider;
// One track, by track id; the track of the last good list stands in for a
// failed fetch.
extern const di::Family<di::FutureProvider<Track>, QString> trackDetailProvider;

}  // namespace vorelune
