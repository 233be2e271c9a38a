/*
 * Forwards the audio handler's load failures to the snack bar while the provider lives; its value
 * carries nothing, so it is watched only for this effect.
 */
#include "features/player/providers/playback_failure_notice.h"

#include <QObject>
#include <memory>

#include "core/audio/audio_handler_provider.h"
#include "shared/views/snack_host.h"

namespace vorelune {

const di::Provider<std::monostate> playbackFailureNoticeProvider{
    [](di::Ref& ref) {
        const std::shared_ptr<VoreluneAudioHandler> handler = ref.watch(audioHandlerProvider);
        const std::shared_ptr<SnackHost> snacks = ref.watch(snackHostProvider);
        // Qt drops the connection when this object dies. The dispose callback holds the last
        // reference, so disposal ends the forwarding.
        auto context = std::make_shared<QObject>();
        QObject::connect(handler.get(), &VoreluneAudioHandler::loadFailed, context.get(),
                         [snacks](const QString& message) { snacks->post(message); });
        ref.onDispose([context]() mutable { context.reset(); });
        return std::monostate{};
    },
    {.name = "playbackFailureNoticeProvider"}};

}  // namespace vorelune
