#pragma once

#include <memory>

#include "core/audio/vorelune_audio_handler.h"
#include "core/di/provider.h"
#include "core/utils/unimplemented_error.h"

namespace vorelune {

// The audio handler created by start-up, which overrides this provider.
inline const di::Provider<std::shared_ptr<VoreluneAudioHandler>> audioHandlerProvider{
    [](di::Ref&) -> std::shared_ptr<VoreluneAudioHandler> {
        throw UnimplementedError("audioHandlerProvider must be overridden in main");
    },
    {.name = "audioHandlerProvider"}};

}  // namespace vorelune
