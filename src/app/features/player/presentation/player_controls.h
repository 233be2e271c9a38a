#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "features/player/providers/cast_route.h"

namespace vorelune {

class Player;

// What the players read, each as its latest value or none.
struct PlaybackInputs {
    using Ms = std::chrono::milliseconds;

    std::optional<MediaItem> item;
    std::optional<PlaybackState> state;
    std::optional<Ms> position;
    std::optional<Ms> duration;
    CastRouteState cast;
};

// What the players show, derived the same way by both: from the Cast route
// while it casts, else from the local player.
struct DerivedPlayback {
    using Ms = std::chrono::milliseconds;

    bool playing = false;
    Ms position{0};
    Ms duration{0};
    bool shuffleOn = false;
    RepeatMode repeatMode = RepeatMode::none;
    // None while casting.
    std::optional<Ms> bufferedPosition;

    friend bool operator==(const DerivedPlayback&, const DerivedPlayback&) = default;
};

DerivedPlayback derivePlayback(const PlaybackInputs& inputs);

// The repeat button's cycle: none -> all -> one -> none; group -> none.
RepeatMode nextRepeatMode(RepeatMode mode);

// The now-playing values both players follow and the commands they send,
// routed to the Cast route while it casts and to the local player otherwise.
// The mini player follows only the item, the state and the Cast route; the
// full player (`Follow::everything`) also the queue, position and duration.
// Each kind of change has its own signal, so that a position tick touches
// only what shows the position.
class PlayerControls : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    enum class Follow { itemAndState, everything };

    PlayerControls(di::Container& container, Follow follow, QObject* parent = nullptr);
    ~PlayerControls() override;

    const std::optional<MediaItem>& item() const { return inputs_.item; }
    // The current item's texts and raw cover references; empty without one.
    QString itemTitle() const { return item() ? item()->title : QString(); }
    QString itemArtist() const { return item() ? item()->artist : QString(); }
    QString coverFile() const;
    QString coverUrl() const;
    const QList<MediaItem>& queue() const { return queue_; }
    const CastRouteState& cast() const { return inputs_.cast; }
    bool casting() const { return inputs_.cast.casting; }
    bool castAvailable() const;
    DerivedPlayback derived() const { return derivePlayback(inputs_); }

    void togglePlayPause();
    void skipToPrevious();
    void skipToNext();
    void seek(Ms position);
    // Shuffle and repeat belong to the local queue: nothing while casting.
    void toggleShuffle();
    void cycleRepeat();
    void setShuffle(bool on);
    void setRepeat(RepeatMode mode);
    void openCastSheet();

Q_SIGNALS:
    void itemChanged();
    // Playing, shuffle, repeat, buffered position.
    void stateChanged();
    void positionChanged();
    void durationChanged();
    void queueChanged();
    // The Cast route's state or availability; the derived values may follow.
    void castChanged();

private:
    void sendLocal(std::function<QCoro::Task<>(Player&)> command);
    void followRoute(std::shared_ptr<CastRoute> route);

    di::Container& container_;
    di::ProviderWatcher watcher_;
    std::shared_ptr<CastRoute> route_;
    QMetaObject::Connection routeConnection_;
    PlaybackInputs inputs_;
    // The last state announced, positions left out.
    std::optional<PlaybackState> announcedState_;
    QList<MediaItem> queue_;
};

}  // namespace vorelune
