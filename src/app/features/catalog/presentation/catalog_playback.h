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

// Opens the track menu of a row of `view`. The menu's later steps stop once
// `view` is gone; its messages go to `showMessage` while it lives.
void openTrackMenu(di::Container& container, std::shared_ptr<AppRouter> router, QObject* view,
                   Track track, std::function<void()> onPlay, QPointF position,
                   std::function<void(const QString&, int)> showMessage);

}  // namespace catalog
}  // namespace vorelune
