#pragma once

#include <QList>

#include "core/models/track.h"
#include "core/utils/random.h"

namespace vorelune::catalog {

// A uniformly shuffled copy (Fisher–Yates over `random`).
QList<Track> shuffledCopy(QList<Track> tracks, UniformRandom& random);

}  // namespace vorelune::catalog
