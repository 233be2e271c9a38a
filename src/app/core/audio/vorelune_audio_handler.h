#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/audio/audio_engine.h"
#include "core/audio/audio_player.h"
#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune {

// The request headers of a stream, asked for each time the engine opens that
// stream (with the stream's URL), so that they follow the session of that
// moment. Empty: streams are requested without headers.
using MediaHeadersRule = std::function<MediaHeaders(const QUrl&)>;

// Owns playback for the whole run: the audio player, the play queue and the
// three published values (playback state, queue, current item), each readable
// now and announced by its signal on every change. While playing, the state is
// published again whenever the position has moved a second away from its
// update position. Created once at start-up,
// before the container, and handed to the rest of the app through
// `audioHandlerProvider`. Every local playback command ends here.
class VoreluneAudioHandler : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    VoreluneAudioHandler(std::unique_ptr<AudioEngine> engine, std::shared_ptr<Clock> clock,
                         std::shared_ptr<UniformRandom> random, QObject* parent = nullptr);
    ~VoreluneAudioHandler() override;

    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(Ms position);
    // Where a single track starts, and whether it plays once loaded.
    struct PlayFrom {
        Ms start{0};
        bool play = true;
    };
    // Publishes the item (or one titled "Unknown"), loads the single source
    // with retry (waits of 300 ms and 600 ms) at `from.start`, then plays
    // unless `from.play` is false (it is then loaded paused). The last error
    // reaches the caller.
    //
    // The last load command wins: a load that a later playFromTrackId or
    // loadQueue replaced is not retried, does not play and ends without an
    // error.
    QCoro::Task<> playFromTrackId(QString trackId, QString url, MediaHeadersRule headers,
                                  std::optional<MediaItem> item, PlayFrom from);
    QCoro::Task<> playFromTrackId(QString trackId, QString url, MediaHeadersRule headers,
                                  std::optional<MediaItem> item) {
        return playFromTrackId(std::move(trackId), std::move(url), std::move(headers),
                               std::move(item), PlayFrom{});
    }
    // Publishes queue and item and loads them as one queue with retry; does
    // not start playback. Whether this queue is still the latest load once
    // it is loaded (false: a later command replaced it).
    QCoro::Task<bool> loadQueue(QList<MediaItem> items, QStringList urls, MediaHeadersRule headers,
                                int initialIndex);
    QCoro::Task<> skipToNext();
    QCoro::Task<> skipToPrevious();
    QCoro::Task<> setShuffleMode(ShuffleMode mode);
    QCoro::Task<> setRepeatMode(RepeatMode mode);
    // 0..100.
    void setVolume(int percent);

    // For its position and duration.
    AudioPlayer& player();

    const PlaybackState& playbackState() const;
    const QList<MediaItem>& queue() const;
    const std::optional<MediaItem>& mediaItem() const;

Q_SIGNALS:
    void playbackStateChanged();
    void queueChanged();
    void mediaItemChanged();
    // The latest load command failed for good (its retries spent); `message`
    // is the player's text for the listener ("Lecture impossible : …").
    void loadFailed(const QString& message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
