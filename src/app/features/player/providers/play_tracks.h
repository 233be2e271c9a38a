#pragma once

#include <QList>

#include "core/models/track.h"

namespace vorelune {

namespace di {
class Container;
}

// The one way a screen plays a list: `tracks` from row `index`, where the
// listener is listening. While a Cast receiver plays the queue, the list
// becomes the queue here, paused, and the receiver plays it from that row;
// otherwise it plays here. Nothing for an empty list or an index outside it.
// Fire and forget: the published playback and Cast states show what happened,
// a failure is only logged.
void playTracks(di::Container& container, QList<Track> tracks, int index);
// One track on its own, the same way.
void playTrack(di::Container& container, Track track);

}  // namespace vorelune
