#include "platform/audio_session.h"

namespace vorelune {

AudioSession::AudioSession(QObject* parent) : QObject(parent) {
    // PulseAudio and PipeWire read the role from the environment of the
    // process that opens the stream; set it before any audio output exists.
    if (qEnvironmentVariableIsEmpty("PULSE_PROP_media.role")) {
        qputenv("PULSE_PROP_media.role", streamRole().toUtf8());
    }
}

}  // namespace vorelune
