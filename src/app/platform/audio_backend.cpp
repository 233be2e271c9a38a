/*
 * Asks the loaded libmpv itself, not the header's compile-time constant.
 */
#include "platform/audio_backend.h"

#include <mpv/client.h>

namespace vorelune {

unsigned long AudioBackend::clientApiVersion() const { return mpv_client_api_version(); }

}  // namespace vorelune
