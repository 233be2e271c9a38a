/*
 * Defines a placeholder whose factory throws, so that a forgotten override shows at the first
 * read.
 */
#include "core/audio/audio_handler_provider.h"

namespace vorelune {

const di::Provider<std::shared_ptr<VoreluneAudioHandler>> audioHandlerProvider{
    [](di::Ref&) -> std::shared_ptr<VoreluneAudioHandler> {
        throw UnimplementedError("audioHandlerProvider must be overridden in main");
    },
    {.name = "audioHandlerProvider"}};

}  // namespace vorelune
