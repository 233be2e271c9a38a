/*
 * Shuffles its own by-value copy of the tracks, so the caller's list keeps its order; an empty or
 * one-track list comes back unchanged.
 */
#include "features/catalog/presentation/catalog_playback.h"

namespace vorelune::catalog {

QList<Track> shuffledCopy(QList<Track> tracks, UniformRandom& random) {
    for (qsizetype i = tracks.size() - 1; i > 0; --i) {
        const qsizetype j = random.nextInt(static_cast<int>(i + 1));
        if (j != i) {
            tracks.swapItemsAt(i, j);
        }
    }
    return tracks;
}

}  // namespace vorelune::catalog
