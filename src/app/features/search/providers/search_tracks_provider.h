#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <memory>

#include "core/api/clients/catalog_client.h"
#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/models/track.h"

namespace vorelune {

// The tracks matching `query`. A query of blanks only gives an empty list at
// once, without a request; any other is sent exactly as typed (blanks kept).
// No retry and no fallback: a failure reaches the caller.
QCoro::Task<QList<Track>> searchTracks(std::shared_ptr<CatalogClient> client, QString query);

// The search results of one query text; each text has its own value, dropped
// when no screen shows it.
extern const di::Family<di::FutureProvider<QList<Track>>, QString> searchTracksProvider;

}  // namespace vorelune
