/*
 * Combines a level and a mute into the volume the audio handler plays at, and writes a moved level
 * to the settings. The stored level is loaded and applied on construction. Later changes update
 * the fields, apply them and only then emit the signal, so listeners read values already in force.
 */
#include "features/player/providers/player_volume.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <algorithm>
#include <exception>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(volumeLog, "vorelune.player", QtWarningMsg)

// Fire-and-forget: a failed write leaves the level in force for this run.
QCoro::Task<> store(std::shared_ptr<SettingsRepository> settings, int level) {
    // Nobody awaits this task, so an exception has to be handled here to be noticed at all.
    try {
        co_await settings->setPlayerVolume(level);
    } catch (const std::exception& failure) {
        qCWarning(volumeLog) << "the volume was not stored:" << failure.what();
    }
}

}  // namespace

PlayerVolume::PlayerVolume(std::shared_ptr<VoreluneAudioHandler> handler,
                           std::shared_ptr<SettingsRepository> settings, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), settings_(std::move(settings)) {
    level_ = settings_->playerVolume();
    apply();
}

PlayerVolume::~PlayerVolume() = default;

void PlayerVolume::setLevel(int percent) {
    percent = std::clamp(percent, 0, 100);
    // An unchanged level still passes while muted, because it has to unmute: muted at 40,
    // setLevel(40) brings the sound back at 40.
    if (percent == level_ && !muted_) {
        return;
    }
    // Taken before level_ is overwritten, so that a plain unmute writes nothing to the settings.
    const bool levelMoved = percent != level_;
    level_ = percent;
    muted_ = false;
    apply();
    if (levelMoved && settings_->playerVolume() != level_) {
        store(settings_, level_);
    }
    Q_EMIT changed();
}

void PlayerVolume::setMuted(bool muted) {
    if (muted == muted_) {
        return;
    }
    muted_ = muted;
    apply();
    Q_EMIT changed();
}

void PlayerVolume::apply() {
    handler_->setVolume(effective());
}

std::shared_ptr<PlayerVolume> playerVolumeOf(di::Container& container) {
    try {
        return container.read(playerVolumeProvider);
    } catch (const std::exception& failure) {
        // A failed read becomes null, which callers must test for, as VolumeControlModel does.
        qCInfo(volumeLog) << "no volume:" << failure.what();
        return nullptr;
    }
}

const di::Provider<std::shared_ptr<PlayerVolume>> playerVolumeProvider{
    [](di::Ref& ref) {
        return std::make_shared<PlayerVolume>(ref.watch(audioHandlerProvider),
                                              ref.watch(settingsRepositoryProvider));
    },
    {.name = "playerVolumeProvider"}};

}  // namespace vorelune
