#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

#include "core/models/track.h"
#include "core/utils/random.h"

namespace vorelune {

namespace di {
class Container;
}
class AppRouter;

namespace catalog {

// Starts the queue `tracks` at `index` through the app's player. Fire and
// forget: the published playback state shows what happened, a failure is
// only logged.
void playQueue(di::Container& container, QList<Track> tracks, int index);
// Plays one track on its own, the same way.
void playTrack(di::Container& container, Track track);

// A uniformly shuffled copy (Fisher–Yates over `random`).
QList<Track> shuffledCopy(QList<Track> tracks, UniformRandom& random);

}  // namespace catalog
}  // namespace vorelune
