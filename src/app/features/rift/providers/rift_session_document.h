#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <string>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/models/json_read.h"

// What this device reads from a shared listening session's document, and the
// state document it writes. The server relays what other devices wrote, so
// every member may be missing or of any kind; these are pure functions over
// the documents.

namespace vorelune {

// The role that marks the device every other one follows.
inline constexpr char kRiftHostRole[] = "host";

// The caller's role in a session document: its own participant entry's
// "mode" (or "role"), else the document's "role"; only non-empty texts count.
std::optional<QString> _readMyRole(const Json* session);
// The join code: "code", else "session"."code". Throws nlohmann's type_error
// when it has to look into a "session" that is not an object.
std::optional<QString> _readSessionCode(const Json* session);
// The track id the session plays ("playback", else "state"."playback"), when
// the document gives one; none for a document that cannot be read.
std::optional<QString> sessionTrackId(const Json& session);

// The playback to follow, as a session document gives it. The pointers are
// members of the document read and live as long as it.
struct RemotePlayback {
    QStringList queue;
    const Json* trackId = nullptr;
    const Json* isPlaying = nullptr;
    const Json* positionSeconds = nullptr;
    const Json* repeat = nullptr;
    const Json* shuffle = nullptr;

    // Throws nlohmann's type_error when "playback" or "state" has to be looked
    // into and is neither an object nor null.
    static RemotePlayback read(const Json& session);

    std::optional<QString> trackIdText() const;
    // Whole seconds, within what a player can seek to.
    std::optional<qint64> position() const;
    // Everything but the position, to tell a changed playback from a repeat.
    QString signature() const;
};

// The repeat mode a session's "repeat" text asks for: "one" repeats one,
// "group" and "all" repeat all, anything else repeats nothing.
RepeatMode _repeatFromString(const std::string& text);

// The state document this device writes, from what the audio handler
// publishes and the role held.
OrderedJson _buildRiftState(const std::optional<MediaItem>& current, const PlaybackState& playback,
                            const QList<MediaItem>& queue, const std::optional<QString>& role);

}  // namespace vorelune
