#pragma once

#include <memory>

#include "core/audio/vorelune_audio_handler.h"
#include "core/di/provider.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// The audio handler created by start-up, which overrides this provider; read
// before that, it throws UnimplementedError.
extern const di::Provider<std::shared_ptr<VoreluneAudioHandler>> audioHandlerProvider;

}  // namespace vorelune
