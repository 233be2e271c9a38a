#pragma once

#include <QObject>

namespace vorelune {

// Owns playback for the whole run: the player, the queue and the published
// playback state. Created once at start-up, before the settings store, and
// handed to the rest of the app through `audioHandlerProvider`.
class VoreluneAudioHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

}  // namespace vorelune
