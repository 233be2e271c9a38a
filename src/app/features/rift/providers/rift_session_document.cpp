/*
 * Translates between the session's JSON document and the values the controller and the page work
 * with; it keeps no state. Reading goes through member(), which treats an absent or null parent as
 * absent but throws a type error for a parent of another kind. poll() counts that as a failed
 * read, while sessionTrackId() turns it into no track. RemotePlayback::read() returns pointers
 * into the document, which therefore has to outlive the result. _buildRiftState() goes the other
 * way and builds what this device writes.
 */
#include "features/rift/providers/rift_session_document.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vorelune {

namespace {

// A member of `object`, or null when absent; `object` itself may be null.
// Anything else than an object or null is a type error, as when the document
// is read member by member.
const Json* member(const Json* object, const char* key) {
    // Lets lookups be chained: when "state" is missing, asking it for "queue" gives null instead
    // of a failure.
    if (object == nullptr || object->is_null()) {
        return nullptr;
    }
    if (!object->is_object()) {
        throw nlohmann::json::type_error::create(
            302, std::string("cannot read \"") + key + "\" from a " + object->type_name(), nullptr);
    }
    const auto it = object->find(key);
    // A key that holds JSON null yields a pointer to that null, not nullptr, which is why callers
    // use isNull().
    return it == object->end() ? nullptr : &*it;
}

QString repeatName(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::none:
            return QStringLiteral("none");
        case RepeatMode::one:
            return QStringLiteral("one");
        case RepeatMode::all:
            return QStringLiteral("all");
        case RepeatMode::group:
            return QStringLiteral("group");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("none");
}

bool isNull(const Json* value) {
    return value == nullptr || value->is_null();
}

std::optional<QString> nonEmptyText(const Json* value) {
    // Whitespace alone counts as text here; other types and "" do not.
    if (value != nullptr && value->is_string() && !value->get<std::string>().empty()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return std::nullopt;
}

QString signaturePart(const Json* value) {
    if (isNull(value)) {
        return QStringLiteral("null");
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    // Booleans and numbers take their JSON form, such as "true".
    return QString::fromStdString(value->dump());
}

}  // namespace

RemotePlayback RemotePlayback::read(const Json& session) {
    RemotePlayback remote;
    const Json* playback = member(&session, "playback");
    // The top level comes first. A "playback" there that is not an object also falls back to the
    // one under "state".
    if (playback == nullptr || !playback->is_object()) {
        playback = member(member(&session, "state"), "playback");
        if (playback != nullptr && !playback->is_object()) {
            // Made null so that the member() calls below find nothing instead of throwing.
            playback = nullptr;
        }
    }
    const Json* queue = member(&session, "queue");
    // Only a missing or null queue falls back; an empty array at the top level stands as an empty
    // queue.
    if (isNull(queue)) {
        queue = member(member(&session, "state"), "queue");
    }
    if (queue != nullptr && queue->is_array()) {
        for (const Json& id : *queue) {
            if (id.is_string()) {
                QString text = QString::fromStdString(id.get<std::string>());
                // Blank ids are left out, the others are kept untrimmed.
                if (!text.trimmed().isEmpty()) {
                    remote.queue.append(std::move(text));
                }
            }
        }
    }
    remote.trackId = member(playback, "track_id");
    remote.isPlaying = member(playback, "is_playing");
    remote.positionSeconds = member(playback, "position_seconds");
    remote.repeat = member(playback, "repeat");
    remote.shuffle = member(playback, "shuffle");
    return remote;
}

std::optional<QString> RemotePlayback::trackIdText() const {
    if (trackId != nullptr && trackId->is_string()) {
        return QString::fromStdString(trackId->get<std::string>());
    }
    return std::nullopt;
}

std::optional<qint64> RemotePlayback::position() const {
    if (positionSeconds == nullptr || !positionSeconds->is_number()) {
        return std::nullopt;
    }
    const double seconds = positionSeconds->get<double>();
    if (!std::isfinite(seconds) || seconds <= 0) {
        // Not the same as absent: a negative or non-finite number gives 0, and the caller seeks to
        // the start.
        return 0;
    }
    // 31,622,400 seconds. The cap keeps the cast below, and the caller's multiplication by 1000,
    // within qint64.
    constexpr double kLongest = 366.0 * 24 * 3600;
    // Drops the fraction: 12.9 gives 12.
    return static_cast<qint64>(std::trunc(std::min(seconds, kLongest)));
}

QString RemotePlayback::signature() const {
    // Queue a, b with track a, playing, no repeat and shuffle off gives "a|b~a~true~null~false".
    // The position is left out, so playback merely moving on does not count as a change.
    return QStringList{queue.join(u'|'), trackIdText().value_or(QString()),
                       signaturePart(isPlaying), signaturePart(repeat), signaturePart(shuffle)}
        .join(u'~');
}

std::optional<QString> sessionTrackId(const Json& session) {
    try {
        std::optional<QString> id = RemotePlayback::read(session).trackIdText();
        return id && !id->isEmpty() ? id : std::nullopt;
    } catch (const nlohmann::json::exception&) {
        // The page calls this while showing a state, so a malformed document means no track
        // instead of an exception.
        return std::nullopt;
    }
}

std::optional<QString> _readMyRole(const Json* session) {
    const Json* participants = member(session, "participants");
    if (participants != nullptr && participants->is_array() && !participants->empty()) {
        for (const Json& entry : *participants) {
            if (!entry.is_object()) {
                continue;
            }
            const auto self = entry.find("is_self");
            // Only a boolean true marks this device's entry; a string "true" is passed over.
            if (self == entry.end() || !self->is_boolean() || !self->get<bool>()) {
                continue;
            }
            const Json* mode = member(&entry, "mode");
            // "role" is read only if "mode" is absent or null. An empty or non-string "mode" gives
            // no role here.
            if (auto role = nonEmptyText(isNull(mode) ? member(&entry, "role") : mode)) {
                return role;
            }
            // The first entry marked as self decides; without a usable role there, the session's
            // own "role" is used.
            break;
        }
    }
    return nonEmptyText(member(session, "role"));
}

std::optional<QString> _readSessionCode(const Json* session) {
    const Json* code = member(session, "code");
    // An empty code at the top level is not null, so it gives no code instead of falling back.
    if (isNull(code)) {
        code = member(member(session, "session"), "code");
    }
    return nonEmptyText(code);
}

RepeatMode _repeatFromString(const std::string& text) {
    if (text == "one") {
        return RepeatMode::one;
    }
    // Both become all, although repeatName() writes them as two different words. Unknown text
    // turns repeat off.
    if (text == "group" || text == "all") {
        return RepeatMode::all;
    }
    return RepeatMode::none;
}

OrderedJson _buildRiftState(const std::optional<MediaItem>& current, const PlaybackState& playback,
                            const QList<MediaItem>& queue, const std::optional<QString>& role) {
    OrderedJson ids = OrderedJson::array();
    for (const MediaItem& item : queue) {
        ids.push_back(item.id.toStdString());
    }
    // Microseconds to milliseconds to seconds, truncated at each step.
    const qint64 seconds = playback.updatePosition.count() / 1000;
    OrderedJson state = OrderedJson::object();
    // An unknown role is written as false.
    state["session"] = OrderedJson{{"host", role == QString::fromLatin1(kRiftHostRole)}};
    OrderedJson body = OrderedJson::object();
    // With nothing loaded the key is still written, holding null.
    body["track_id"] = current ? OrderedJson(current->id.toStdString()) : OrderedJson(nullptr);
    // Whole seconds: a count of 61999 is written as 61.
    body["position_seconds"] = seconds;
    body["is_playing"] = playback.playing;
    body["repeat"] = repeatName(playback.repeatMode).toStdString();
    // The document has only on and off, so every mode but none is written as true.
    body["shuffle"] = playback.shuffleMode != ShuffleMode::none;
    state["playback"] = std::move(body);
    state["queue"] = std::move(ids);
    state["last_command"] = "playback_state";
    return state;
}

}  // namespace vorelune
