#pragma once

#include <QString>

#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/models/lyrics.h"

namespace vorelune {

// The lyrics of one track, by track id, for the lyrics views. Fetched again
// when the catalogue repository is replaced or the member is invalidated (the
// view's retry); dropped when no view shows that track.
extern const di::Family<di::FutureProvider<TrackLyrics>, QString> trackLyricsProvider;

}  // namespace vorelune
