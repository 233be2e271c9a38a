#include "core/audio/session_reconnect.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <chrono>
#include <memory>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/playback_repository.h"
#include "core/audio/player.h"
#include "core/di/container.h"
#include "core/settings/auth_token_provider.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(resumeLog, "vorelune.audio.resume", QtWarningMsg)

QCoro::Task<> resume(std::shared_ptr<PlaybackRepository> repository, std::shared_ptr<Player> player,
                     std::shared_ptr<VoreluneAudioHandler> handler) {
    try {
        const std::optional<ResumeInfo> info = co_await repository->getResumeActive();
        // A track the listener started while the record was on its way wins.
        if (!info || handler->mediaItem()) {
            co_return;
        }
        co_await player->resumeTrack(info->track(), std::chrono::milliseconds(info->positionMs()),
                                     info->wasPlaying());
    } catch (const std::exception& error) {
        // Nothing to show: the listener simply starts without a track.
        qCDebug(resumeLog) << "no resume:" << error.what();
    } catch (...) {
    }
}

// Anything loaded in this run (even a load that failed) wins over the record.
void startResume(di::Container& container) {
    try {
        std::shared_ptr<VoreluneAudioHandler> handler = container.read(audioHandlerProvider);
        if (handler->mediaItem()) {
            return;
        }
        resume(container.read(playbackRepositoryProvider), container.read(playerProvider), handler);
    } catch (const std::exception& error) {
        qCDebug(resumeLog) << "no resume:" << error.what();
    }
}

}  // namespace

const di::Provider<std::monostate> sessionReconnectProvider{
    [](di::Ref& ref) {
        const std::optional<QString> token = ref.watch(authTokenProvider);
        if (!token || token->isEmpty()) {
            return std::monostate{};
        }
        // After the build: the task reads other providers. A build replaced
        // before the task runs leaves it to the newer one.
        di::Container* container = &ref.container();
        di::Alive alive = ref.alive();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [container, alive] {
                if (alive && !container->isDisposed()) {
                    startResume(*container);
                }
            },
            Qt::QueuedConnection);
        return std::monostate{};
    },
    {.name = "sessionReconnectProvider"}};

}  // namespace vorelune
