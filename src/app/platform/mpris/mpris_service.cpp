/*
 * Connects the app's playback to the desktop's media controls over D-Bus. State flows outwards:
 * publish() stores a new snapshot, compares its bus form with the previous one and announces only
 * the differences, while the adaptors answer reads from the stored snapshot. Commands flow
 * inwards: the adaptors check and convert the arguments, then call the MediaControlsCommands
 * object given to setCommands(), and do nothing when there is none. A command does not touch the
 * stored state, so its effect shows on the bus only once the app publishes it.
 */
#include "platform/mpris/mpris_service.h"

#include <QDBusMessage>
#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/models/json_read.h"
#include "platform/mpris/mpris_adaptors.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(mprisLog, "vorelune.desktop", QtInfoMsg)

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The path that MPRIS reserves for "no current track"; clients compare against it literally.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

using Status = MediaControlsState::Status;

QString statusText(Status status) {
    switch (status) {
        case Status::playing:
            return QStringLiteral("Playing");
        case Status::paused:
            return QStringLiteral("Paused");
        case Status::stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QString loopText(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::one:
            return QStringLiteral("Track");
        // The bus has no word for repeating a group, so it reads as "Playlist" too. The way back
        // is not symmetric: setLoopStatus() turns "Playlist" into RepeatMode::all.
        case RepeatMode::all:
        case RepeatMode::group:
            return QStringLiteral("Playlist");
        case RepeatMode::none:
            break;
    }
    return QStringLiteral("None");
}

// Hands a command without arguments to the app, when it listens.
void send(const MprisService& service, void (MediaControlsCommands::*command)()) {
    if (auto* commands = service.commands()) {
        (commands->*command)();
    }
}

// Microseconds, as the bus counts time. A value out of its range (a length or
// position the engine or the server made up) stops at the nearest end
// instead of wrapping around to the other sign.
qlonglong micros(std::chrono::milliseconds ms) {
    // 1500 ms become 1500000.
    return json::saturatingMultiply(ms.count(), 1000);
}

}  // namespace

std::unique_ptr<MprisService> MprisService::create(QDBusConnection bus) {
    if (!bus.isConnected()) {
        qCInfo(mprisLog) << "no D-Bus session bus: the desktop's media controls are off";
        return nullptr;
    }
    std::unique_ptr<MprisService> service(new MprisService(bus));
    // The object goes on the bus before the name is claimed, so a client that reacts to the name
    // appearing finds the object already there.
    if (!bus.registerObject(kObjectPath, service.get(), QDBusConnection::ExportAdaptors)) {
        qCWarning(mprisLog) << "the media controls' object could not be registered";
        return nullptr;
    }
    if (!bus.registerService(kServiceName)) {
        qCInfo(mprisLog) << "the media controls' bus name is taken (another instance runs)";
        // Undoes the registration above, as the object must not stay reachable without its name.
        bus.unregisterObject(kObjectPath);
        return nullptr;
    }
    return service;
}

MprisService::MprisService(QDBusConnection bus) : bus_(std::move(bus)) {
    // No pointer is kept: the adaptors are children of the service, which deletes them.
    // ExportAdaptors finds them through the same link, so they have to exist before create()
    // registers the object.
    new MprisRootAdaptor(this, *this);
    new MprisPlayerAdaptor(this, *this);
}

MprisService::~MprisService() {
    // The name goes first, so clients see the player leave before its object disappears.
    bus_.unregisterService(kServiceName);
    bus_.unregisterObject(kObjectPath);
}

// Only the pointer is stored. The object must stay alive until another one, or null, replaces it.
void MprisService::setCommands(MediaControlsCommands* commands) {
    commands_ = commands;
}

QDBusObjectPath MprisService::trackPath(const QString& trackId) {
    if (trackId.isEmpty()) {
        return QDBusObjectPath(kNoTrack);
    }
    // D-Bus path elements allow only ASCII letters, digits and underscores, so each other byte of
    // the UTF-8 id becomes an underscore and two hex digits: "a-1" ends in "ta_2d1". The
    // underscore itself is escaped as "_5f", which keeps different ids from sharing a path;
    // SetPosition() relies on that when it compares paths.
    QString path = QStringLiteral("/org/vorelune/track/t");
    for (const char byte : trackId.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            path.append(QLatin1Char(static_cast<char>(c)));
        } else {
            path.append(QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0')));
        }
    }
    return QDBusObjectPath(path);
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    if (!state_.track) {
        // Without a track the map still carries an id, the "no track" path, and nothing else.
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath({})));
        return map;
    }
    const MediaControlsTrack& track = *state_.track;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackPath(track.id)));
    map.insert(QStringLiteral("xesam:title"), track.title);
    if (!track.artist.isEmpty()) {
        // A list even for one name, because xesam:artist is defined as a list of strings.
        map.insert(QStringLiteral("xesam:artist"), QStringList{track.artist});
    }
    if (!track.album.isEmpty()) {
        map.insert(QStringLiteral("xesam:album"), track.album);
    }
    if (track.length) {
        map.insert(QStringLiteral("mpris:length"), micros(*track.length));
    }
    // Any address that is not a local file is left out here, so a server address does not reach
    // the bus.
    if (track.artFile && track.artFile->isLocalFile()) {
        map.insert(QStringLiteral("mpris:artUrl"), track.artFile->toString());
    }
    return map;
}

// Takes the state as a parameter so that publish() can build the map for both the old and the new
// one. The keys have to match the property names of MprisPlayerAdaptor, since clients apply the
// announced values under them.
QVariantMap MprisService::playerProperties(const MediaControlsState& state) const {
    return {
        {QStringLiteral("PlaybackStatus"), statusText(state.status)},
        {QStringLiteral("LoopStatus"), loopText(state.repeat)},
        {QStringLiteral("Shuffle"), state.shuffle},
        {QStringLiteral("Volume"), state.volume / 100.0},
        {QStringLiteral("CanGoNext"), state.canGoNext},
        {QStringLiteral("CanGoPrevious"), state.canGoPrevious},
        {QStringLiteral("CanPlay"), state.canPlay},
        {QStringLiteral("CanPause"), state.canPause},
        {QStringLiteral("CanSeek"), state.canSeek},
    };
}

void MprisService::publish(const MediaControlsState& state) {
    if (state == state_) {
        return;
    }
    // Both old maps must be built before state_ is overwritten, because metadata() reads state_
    // directly.
    const QVariantMap before = playerProperties(state_);
    const QVariantMap metadataBefore = metadata();
    state_ = state;
    const QVariantMap after = playerProperties(state_);

    // The position moves on its own: readers ask for it, it is not announced.
    QVariantMap changed;
    // Both maps have the same fixed keys, so walking one of them finds every difference.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    const QVariantMap metadataAfter = metadata();
    if (metadataAfter != metadataBefore) {
        changed.insert(QStringLiteral("Metadata"), metadataAfter);
    }
    // Reached, for example, when only the position moved: state_ already holds it for later reads,
    // but no signal is sent.
    if (changed.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of properties invalidated
    // without a value. The last list is empty because the new values are sent along.
    signal << kPlayerInterface << changed << QStringList();
    bus_.send(signal);
}

void MprisService::seeked(Ms position) {
    // Stored before the signal goes out, so a client that answers it by reading Position gets the
    // new value.
    state_.position = position;
    if (auto* player = findChild<MprisPlayerAdaptor*>()) {
        Q_EMIT player->Seeked(micros(position));
    }
}

// The adaptors: reads from the published state, commands to the app.

MprisRootAdaptor::MprisRootAdaptor(QObject* object, MprisService& service)
    : QDBusAbstractAdaptor(object), service_(service) {}

void MprisRootAdaptor::Raise() {
    send(service_, &MediaControlsCommands::raise);
}

void MprisRootAdaptor::Quit() {
    send(service_, &MediaControlsCommands::quit);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* object, MprisService& service)
    : QDBusAbstractAdaptor(object), service_(service) {
    // PropertiesChanged is sent by the service itself.
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const {
    return statusText(service_.state().status);
}

QString MprisPlayerAdaptor::loopStatus() const {
    return loopText(service_.state().repeat);
}

// Texts other than the three below are ignored.
void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    auto* commands = service_.commands();
    if (!commands) {
        return;
    }
    if (status == QLatin1String("None")) {
        commands->setRepeat(RepeatMode::none);
    } else if (status == QLatin1String("Track")) {
        commands->setRepeat(RepeatMode::one);
    } else if (status == QLatin1String("Playlist")) {
        commands->setRepeat(RepeatMode::all);
    }
}

bool MprisPlayerAdaptor::shuffle() const {
    return service_.state().shuffle;
}

void MprisPlayerAdaptor::setShuffle(bool on) {
    if (auto* commands = service_.commands()) {
        commands->setShuffle(on);
    }
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_.metadata();
}

double MprisPlayerAdaptor::volume() const {
    return service_.state().volume / 100.0;
}

void MprisPlayerAdaptor::setVolume(double volume) {
    auto* commands = service_.commands();
    // NaN has to be stopped here: clamp() would let it through, and lround() has no defined result
    // for it.
    if (!commands || std::isnan(volume)) {
        return;
    }
    // Rounds to the nearest percent after limiting the range: 0.456 gives 46, 1.7 gives 100 and
    // -0.2 gives 0.
    commands->setVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

qlonglong MprisPlayerAdaptor::position() const {
    return micros(service_.state().position);
}

bool MprisPlayerAdaptor::canGoNext() const {
    return service_.state().canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return service_.state().canGoPrevious;
}

bool MprisPlayerAdaptor::canPlay() const {
    return service_.state().canPlay;
}

bool MprisPlayerAdaptor::canPause() const {
    return service_.state().canPause;
}

bool MprisPlayerAdaptor::canSeek() const {
    return service_.state().canSeek;
}

void MprisPlayerAdaptor::Next() {
    send(service_, &MediaControlsCommands::next);
}

void MprisPlayerAdaptor::Previous() {
    send(service_, &MediaControlsCommands::previous);
}

void MprisPlayerAdaptor::Pause() {
    send(service_, &MediaControlsCommands::pause);
}

void MprisPlayerAdaptor::PlayPause() {
    send(service_, &MediaControlsCommands::playPause);
}

void MprisPlayerAdaptor::Stop() {
    send(service_, &MediaControlsCommands::stop);
}

void MprisPlayerAdaptor::Play() {
    send(service_, &MediaControlsCommands::play);
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (auto* commands = service_.commands()) {
        // The division drops the part below a millisecond, towards zero: -2500000 becomes -2500
        // ms, and 900 becomes 0. The target is not checked against the track's ends here.
        commands->seekBy(std::chrono::milliseconds(offset / 1000));
    }
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    auto* commands = service_.commands();
    // The path is not decoded back into an id; the current id is encoded and the two paths are
    // compared. The exact end is still accepted: with a length of 180000 ms, 180000000 passes and
    // 180000001 is ignored. Without a known length only negative positions are refused.
    const auto& track = service_.state().track;
    // A position for another track (the desktop's view was stale) is ignored,
    // as is one outside the track.
    if (!commands || !track || trackId != MprisService::trackPath(track->id) || position < 0 ||
        (track->length && position > micros(*track->length))) {
        return;
    }
    commands->setPosition(track->id, std::chrono::milliseconds(position / 1000));
}

}  // namespace vorelune
