#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <utility>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/provider.h"
#include "core/models/track.h"
#include "core/settings/settings_repository.h"

namespace vorelune {

// The stream address of a track: its own stream reference, unless it is
// missing, empty or on a server's loopback, in which case its id on the
// configured server.
QString _resolveStreamUrl(const QString& base, const Track& track);

// The queue item of a track; its cover address from the cover file, else the
// cover URL, else none. The extras keep both raw references.
MediaItem _mediaItemFromTrack(const QString& base, const Track& track);

// A platform seam for the stream handed to the player; unchanged here.
QCoro::Task<std::pair<MediaHeadersRule, QString>> resolvePlayableStreamUrl(MediaHeadersRule headers,
                                                                           QString url);

// The playback commands of the app, all forwarded to the audio handler. Holds
// no state; what it needs from the settings is read at each call.
class Player {
public:
    using Ms = std::chrono::milliseconds;

    Player(std::shared_ptr<VoreluneAudioHandler> handler,
           std::shared_ptr<SettingsRepository> settings);

    // Plays one track on its own.
    QCoro::Task<> playTrack(Track track);
    // Puts back where the account stopped: `track` on its own, opened at
    // `position`, playing or paused as it was (a paused one never sounds).
    QCoro::Task<> resumeTrack(Track track, Ms position, bool playing);
    // Loads the tracks as the queue and plays from `startIndex`; nothing when
    // the list is empty or the index outside it.
    QCoro::Task<> playFromQueue(QList<Track> tracks, int startIndex);
    // Loads the tracks as the queue at `startIndex` without playing them.
    // False when a later command replaced the queue while it loaded, or when
    // the list is empty or the index outside it.
    QCoro::Task<bool> loadQueue(QList<Track> tracks, int startIndex);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(Ms position);
    QCoro::Task<> setShuffle(bool on);
    QCoro::Task<> setRepeat(RepeatMode mode);
    QCoro::Task<> skipToNext();
    QCoro::Task<> skipToPrevious();

private:
    QCoro::Task<> playSingle(Track track, VoreluneAudioHandler::PlayFrom from);

    std::shared_ptr<VoreluneAudioHandler> handler_;
    std::shared_ptr<SettingsRepository> settings_;
};

// Dropped when nothing uses it.
extern const di::Provider<std::shared_ptr<Player>> playerProvider;

}  // namespace vorelune
