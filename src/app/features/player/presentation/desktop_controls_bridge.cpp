/*
 * Links the player and the desktop's media controls in both directions. Player signals lead to
 * show(), which takes a fresh snapshot from state(), publishes it and reports a seek when the
 * position jumped. Commands from the desktop arrive through the MediaControlsCommands overrides
 * and go to player_ or volume_. Remote covers are fetched apart from this by resolveArt(), which
 * publishes again once a file is there; artTrackId_ ties that file to its track.
 */
#include "features/player/presentation/desktop_controls_bridge.h"

#include <QLoggingCategory>
#include <QPointer>
#include <exception>

#include "core/models/json_read.h"
#include "features/player/providers/player_volume.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(desktopLog, "vorelune.desktop", QtWarningMsg)

using Ms = std::chrono::milliseconds;

// Playback moves the position forward by less than kJump between two ticks;
// more is a seek. A step back is a seek once it passes kSettle: the engine may
// report a position a little before the one a seek asked for.
constexpr Ms kJump{2000};
constexpr Ms kSettle{1000};

}  // namespace

DesktopControlsBridge::DesktopControlsBridge(di::Container& container, MediaControls& controls,
                                             std::function<void()> raise,
                                             std::function<void()> quit, ArtFiles artFiles,
                                             QObject* parent)
    : QObject(parent),
      controls_(controls),
      player_(container, PlayerControls::Follow::everything),
      volume_(playerVolumeOf(container)),
      raise_(std::move(raise)),
      quit_(std::move(quit)),
      artFiles_(std::move(artFiles)) {
    // The volume may be missing: state() then reports 100 and setVolume() does nothing.
    if (volume_) {
        connect(volume_.get(), &PlayerVolume::changed, this, &DesktopControlsBridge::publish);
    }
    for (auto signal : {&PlayerControls::itemChanged, &PlayerControls::stateChanged,
                        &PlayerControls::durationChanged, &PlayerControls::queueChanged,
                        &PlayerControls::castChanged}) {
        connect(&player_, signal, this, &DesktopControlsBridge::publish);
    }
    // Kept apart from the signals above because a position tick is the one update that may be
    // reported as a seek.
    connect(&player_, &PlayerControls::positionChanged, this,
            &DesktopControlsBridge::followPosition);
    // Qt runs slots in the order they were connected, so on a new item publish() runs before this
    // one. At that moment artFile_ still belongs to the old track, and the id test in state()
    // keeps it off the new one.
    connect(&player_, &PlayerControls::itemChanged, this, &DesktopControlsBridge::followArt);
    // Signals tell of changes only, so an item that is already loaded is taken up by hand here and
    // in the publish() below.
    followArt();
    controls_.setCommands(this);
    publish();
}

DesktopControlsBridge::~DesktopControlsBridge() {
    // controls_ is a reference that this object doesn't own; clearing the pointer keeps it from
    // calling a destroyed bridge.
    controls_.setCommands(nullptr);
}

MediaControlsState DesktopControlsBridge::state() const {
    using Status = MediaControlsState::Status;
    const DerivedPlayback now = player_.derived();
    MediaControlsState state;
    state.volume = volume_ ? volume_->effective() : 100;
    state.shuffle = now.shuffleOn;
    state.repeat = now.repeatMode;
    const auto& item = player_.item();
    // With no item the volume, shuffle and repeat values are still filled in; the status, the
    // track and the can… flags keep their defaults.
    if (!item) {
        return state;
    }
    state.status = now.playing ? Status::playing : Status::paused;
    state.position = now.position;
    // A duration of zero means that the length isn't known yet, so it is left out, and canSeek
    // below stays false for the same reason.
    MediaControlsTrack track{
        .id = item->id,
        .title = item->title,
        .artist = item->artist,
        .album = item->album,
        .length = now.duration > Ms{0} ? std::optional<Ms>(now.duration) : std::nullopt};
    // A local cover is used at once; a fetched one is used only if it was resolved for this very
    // item.
    if (item->artUri && item->artUri->isLocalFile()) {
        track.artFile = item->artUri;
    } else if (artTrackId_ == item->id) {
        track.artFile = artFile_;
    }
    state.track = std::move(track);
    state.canPlay = true;
    state.canPause = true;
    state.canSeek = now.duration > Ms{0};
    state.canGoPrevious = true;
    // The local queue isn't consulted while casting; otherwise a queue of one track has no next.
    state.canGoNext = player_.casting() || player_.queue().size() > 1;
    return state;
}

void DesktopControlsBridge::publish() {
    show(false);
}

void DesktopControlsBridge::followPosition() {
    show(true);
}

void DesktopControlsBridge::show(bool positionMoved) {
    const MediaControlsState now = state();
    const QString trackId = now.track ? now.track->id : QString();
    const bool sameTrack = trackId == lastTrackId_;
    const Ms moved = now.position - lastPosition_;
    // From 10000 ms, a tick at 10500 is playback, 13000 (+3000) and 8500 (-1500) are seeks, and
    // 9200 (-800) is the engine settling. A change of track isn't a jump, however far apart the
    // two positions are.
    const bool jumped = positionMoved && sameTrack && (moved < -kSettle || moved > kJump);
    // Another item starts from its beginning, whatever the position says yet;
    // only the position's own tick is taken as the new item's.
    lastPosition_ = sameTrack || positionMoved ? now.position : Ms{0};
    lastTrackId_ = trackId;
    // Published before seeked(), so the desktop already holds the new state when it hears of the
    // jump.
    controls_.publish(now);
    if (jumped) {
        controls_.seeked(now.position);
    }
}

void DesktopControlsBridge::followArt() {
    const auto& item = player_.item();
    const QString trackId = item ? item->id : QString();
    // Covers a repeated itemChanged for the same track, which would otherwise drop the cover and
    // fetch it again.
    if (trackId == artTrackId_) {
        return;
    }
    artTrackId_ = trackId;
    // Dropped before the new request starts, so that a failed fetch leaves no cover rather than
    // the previous track's.
    artFile_.reset();
    if (item && item->artUri && !item->artUri->isLocalFile() && artFiles_) {
        // Not awaited: the coroutine runs on its own and publishes when it is done.
        resolveArt(trackId, *item->artUri);
    }
}

QCoro::Task<> DesktopControlsBridge::resolveArt(QString trackId, QUrl remote) {
    // The bridge may be destroyed during the wait. This pointer then turns null, and it must be
    // tested before any member is read.
    QPointer<DesktopControlsBridge> self(this);
    std::optional<QUrl> file;
    try {
        file = co_await artFiles_(std::move(remote));
    } catch (const std::exception& failure) {
        qCInfo(desktopLog) << "no cover for the desktop:" << failure.what();
    }
    // The track may have changed meanwhile: its own request answers for it.
    if (!self || artTrackId_ != trackId || !file || !file->isLocalFile()) {
        co_return;
    }
    artFile_ = std::move(file);
    publish();
}

void DesktopControlsBridge::raise() {
    if (raise_) {
        raise_();
    }
}

void DesktopControlsBridge::quit() {
    if (quit_) {
        quit_();
    }
}

// The player offers a toggle here, so play() and pause() look at the state first; otherwise a
// second "play" from the desktop would pause.
void DesktopControlsBridge::play() {
    if (player_.item() && !player_.derived().playing) {
        player_.togglePlayPause();
    }
}

void DesktopControlsBridge::pause() {
    if (player_.derived().playing) {
        player_.togglePlayPause();
    }
}

void DesktopControlsBridge::playPause() {
    if (player_.item()) {
        player_.togglePlayPause();
    }
}

void DesktopControlsBridge::stop() {
    // The queue stays: stopping leaves the track at its start, ready to play.
    pause();
    if (player_.item()) {
        player_.seek(Ms{0});
    }
}

void DesktopControlsBridge::next() {
    player_.skipToNext();
}

void DesktopControlsBridge::previous() {
    player_.skipToPrevious();
}

void DesktopControlsBridge::seekBy(Ms offset) {
    if (!player_.item()) {
        return;
    }
    const DerivedPlayback now = player_.derived();
    // The desktop may ask for any offset the bus can carry.
    const Ms target{json::saturatingAdd(now.position.count(), offset.count())};
    // Past the end is the next track, as the desktop expects.
    if (now.duration > Ms{0} && target >= now.duration) {
        player_.skipToNext();
        return;
    }
    player_.seek(target);
}

// The id guards against a late request: a position meant for the previous track must not move the
// one that plays now.
void DesktopControlsBridge::setPosition(const QString& trackId, Ms position) {
    if (player_.item() && player_.item()->id == trackId) {
        player_.seek(position);
    }
}

void DesktopControlsBridge::setShuffle(bool on) {
    player_.setShuffle(on);
}

void DesktopControlsBridge::setRepeat(RepeatMode mode) {
    player_.setRepeat(mode);
}

void DesktopControlsBridge::setVolume(int percent) {
    if (volume_) {
        volume_->setLevel(percent);
    }
}

}  // namespace vorelune
