/*
 * Keeps shared listening sessions in memory behind one mutex and builds a JSON document of a
 * session for its owner. The host is either a virtual device, whose playback is computed from the
 * clock at each read, or a client, whose playback is what it last sent through writeState.
 * setDeviceRole and writeState both maintain the participants along with hostDeviceId,
 * hostPlayback and hostQueue, which have to stay in step. Helpers ending in Locked expect the
 * mutex to be held already.
 */
#include "rift_hub.h"

#include <algorithm>
#include <cctype>

namespace vorelune::demo {

// startedAtMs_ calls now_, so the class has to declare now_ before it: members are initialised in
// declaration order.
RiftHub::RiftHub(const Catalogue& catalogue, RiftConfig config, NowMs now)
    : catalogue_(catalogue),
      config_(std::move(config)),
      now_(std::move(now)),
      startedAtMs_(now_()) {
    // The virtual host plays the second album on repeat.
    for (size_t i : catalogue_.albums().at(1).trackIndexes) {
        // These ids come from the catalogue itself, which is why virtualPlayback uses the result
        // of findTrack without a null check.
        virtualQueue_.push_back(catalogue_.tracks()[i].id);
    }
    createSession(config_.sessionId, "Soirée d'écoute (démo)", !config_.clientsHost);
}

bool RiftHub::createSession(const std::string& id, const std::string& name, bool virtualHost) {
    std::lock_guard lock(mutex_);
    // An id already in use leaves the existing session untouched.
    if (sessions_.count(id) > 0) {
        return false;
    }
    Session s;
    s.id = id;
    // The code depends on the id alone, so the same id gives the same code each time. A hash
    // starting with 3fa9 gives "RIFT-3FA9".
    s.code = "RIFT-" + sha256Hex(id).substr(0, 4);
    for (char& c : s.code) {
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    s.name = name;
    s.ownerUserId = config_.ownerUserId;
    s.clientsHost = !virtualHost;
    s.createdAtMs = now_();
    // Without a virtual host the session starts with no participants and no host, and the first
    // device to write takes the role.
    if (virtualHost) {
        s.participants.push_back({kVirtualDeviceId, "Platine du salon", "host", s.createdAtMs});
        s.hostDeviceId = kVirtualDeviceId;
    }
    // std::move is only a cast here, so s.id is still intact when it is read as the key.
    sessions_[s.id] = std::move(s);
    return true;
}

RiftHub::RoleStatus RiftHub::setDeviceRole(const std::string& sessionId,
                                           const std::string& deviceId, const std::string& role,
                                           const std::string& name) {
    if (deviceId.empty() || deviceId.size() > 128 || (role != "host" && role != "listener")) {
        return RoleStatus::Invalid;
    }
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) {
        return RoleStatus::NotFound;
    }
    Session& s = it->second;
    auto p = std::find_if(s.participants.begin(), s.participants.end(),
                          [&](auto& x) { return x.deviceId == deviceId; });
    if (p == s.participants.end()) {
        // The number counts the participant being added: after the virtual host, the first unnamed
        // device becomes "Appareil 2".
        s.participants.push_back(
            {deviceId,
             name.empty() ? "Appareil " + std::to_string(s.participants.size() + 1) : name, role,
             now_()});
        // push_back may reallocate the vector, so the iterator has to be taken again.
        p = s.participants.end() - 1;
    } else if (!name.empty()) {
        p->name = name;
    }
    if (role == "host") {
        // Demoting the others first keeps at most one participant in "host" mode. The virtual
        // device is demoted like any other, and its computed playback then no longer appears.
        for (auto& other : s.participants) {
            if (other.deviceId != deviceId && other.mode == "host") {
                other.mode = "listener";
            }
        }
        // A device that is already host keeps its published playback when it asks for the role
        // again.
        if (s.hostDeviceId != deviceId) {
            // The new host's playback is what it publishes next.
            s.hostPlayback = nullptr;
            s.hostQueue = nullptr;
        }
        s.hostDeviceId = deviceId;
    } else if (s.hostDeviceId == deviceId) {
        // A host that steps down leaves the session without one, and in a client-hosted session
        // the next new device to write becomes host.
        s.hostDeviceId.clear();
        s.hostPlayback = nullptr;
        s.hostQueue = nullptr;
    }
    p->mode = role;
    return RoleStatus::Ok;
}

std::optional<Json> RiftHub::ownerDocument(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return documentLocked(id, Principal{config_.ownerUserId, {}});
}

// Finds the place in an endless loop over the queue. With tracks of 200000 and 180000 ms, 600000
// ms after the start the remainder is 220000; taking off the first track leaves 20000, so the
// second track is at 20 seconds.
void RiftHub::virtualPlayback(std::int64_t now, Json* playback, Json* queue) const {
    std::int64_t total = 0;
    for (const auto& id : virtualQueue_) {
        total += catalogue_.findTrack(id)->durationMs;
    }
    // The queue must hold some playing time, since total is the divisor. The remainder is below
    // total, so the loop that follows stops inside a track.
    std::int64_t at = (now - startedAtMs_) % total;
    const CatalogTrack* current = nullptr;
    for (const auto& id : virtualQueue_) {
        current = catalogue_.findTrack(id);
        if (at < current->durationMs) {
            break;
        }
        at -= current->durationMs;
    }
    *playback = {{"track_id", current->id},
                 {"position_seconds", at / 1000},
                 {"is_playing", true},
                 {"repeat", "all"},
                 {"shuffle", false}};
    *queue = virtualQueue_;
}

// In a session with a virtual host newcomers are listeners, even while no device is host.
std::string RiftHub::roleForNewDevice(const Session& s) const {
    return s.clientsHost && s.hostDeviceId.empty() ? "host" : "listener";
}

std::optional<Json> RiftHub::sessionDocument(const std::string& id, const Principal& caller) const {
    std::lock_guard lock(mutex_);
    return documentLocked(id, caller);
}

std::optional<Json> RiftHub::documentLocked(const std::string& id, const Principal& caller) const {
    auto it = sessions_.find(id);
    // A session of another user gives the same answer as one that does not exist.
    if (it == sessions_.end() || it->second.ownerUserId != caller.userId) {
        return std::nullopt;
    }
    const Session& s = it->second;
    std::string self;
    // A sign-in is tied to a device by its writeState calls. Until then no participant is marked
    // as self, and the role shown is the one a new device would get.
    if (auto d = s.deviceBySignIn.find(caller.sessionId); d != s.deviceBySignIn.end()) {
        self = d->second;
    }
    std::string role = roleForNewDevice(s);
    Json participants = Json::array();
    for (const auto& p : s.participants) {
        bool isSelf = !self.empty() && p.deviceId == self;
        if (isSelf) {
            role = p.mode;
        }
        participants.push_back({{"device_id", p.deviceId},
                                {"name", p.name},
                                {"mode", p.mode},
                                {"is_self", isSelf},
                                {"last_seen_at", isoUtc(p.lastSeenMs)}});
    }
    Json doc = {{"id", s.id},
                {"code", s.code},
                {"session",
                 {{"id", s.id},
                  {"code", s.code},
                  {"name", s.name},
                  {"host_device_id", s.hostDeviceId.empty() ? Json(nullptr) : Json(s.hostDeviceId)},
                  {"created_at", isoUtc(s.createdAtMs)}}},
                {"role", role},
                {"participants", std::move(participants)}};
    // A client host that has published nothing since taking the role has a null hostPlayback, and
    // the document then has no playback or queue keys.
    if (s.hostDeviceId == kVirtualDeviceId) {
        Json playback;
        Json queue;
        virtualPlayback(now_(), &playback, &queue);
        doc["playback"] = std::move(playback);
        doc["queue"] = std::move(queue);
    } else if (!s.hostDeviceId.empty() && !s.hostPlayback.is_null()) {
        doc["playback"] = s.hostPlayback;
        doc["queue"] = s.hostQueue;
    }
    if (!s.lastState.is_null()) {
        doc["state"] = s.lastState;
    }
    doc["state_version"] = s.stateVersion;
    doc["updated_at"] = s.updatedAt.empty() ? Json(nullptr) : Json(s.updatedAt);
    return doc;
}

RiftHub::WriteStatus RiftHub::writeState(const std::string& id, const Principal& caller,
                                         const Json& body, std::string* error,
                                         std::optional<PlaybackReport>* report) {
    // The shape of the body is checked before locking, so a malformed request changes nothing and
    // does not hold up other callers.
    if (!body.is_object()) {
        *error = "body must be a JSON object";
        return WriteStatus::Invalid;
    }
    // The contains check is required because [] on a const object must not be given a missing key.
    // A missing device_id becomes null and fails the text check.
    const Json& deviceId = body.contains("device_id") ? body["device_id"] : Json();
    if (!deviceId.is_string() || deviceId.get<std::string>().empty() ||
        deviceId.get<std::string>().size() > 128) {
        *error = "device_id must be a non-empty text";
        return WriteStatus::Invalid;
    }
    if (!body.contains("state") || !body["state"].is_object()) {
        *error = "state must be an object";
        return WriteStatus::Invalid;
    }
    if (body.contains("state_version") && !body["state_version"].is_number_integer()) {
        *error = "state_version must be an integer";
        return WriteStatus::Invalid;
    }
    const Json& state = body["state"];
    // A missing playback or queue is treated like an explicit null.
    const Json playback = state.contains("playback") ? state["playback"] : Json();
    const Json queue = state.contains("queue") ? state["queue"] : Json();
    if ((!playback.is_null() && !playback.is_object()) || (!queue.is_null() && !queue.is_array())) {
        *error = "state.playback must be an object and state.queue a list";
        return WriteStatus::Invalid;
    }

    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second.ownerUserId != caller.userId) {
        return WriteStatus::NotFound;
    }
    Session& s = it->second;
    const std::string device = deviceId.get<std::string>();
    const std::int64_t now = now_();
    if (device == kVirtualDeviceId) {
        *error = "device_id is reserved";
        return WriteStatus::Invalid;
    }
    // A later write under another device_id replaces this link, so is_self follows the device used
    // last.
    s.deviceBySignIn[caller.sessionId] = device;
    auto p = std::find_if(s.participants.begin(), s.participants.end(),
                          [&](auto& x) { return x.deviceId == device; });
    if (p == s.participants.end()) {
        std::string mode = roleForNewDevice(s);
        if (mode == "host") {
            // Set before the host check below, so the first write of a new host also publishes its
            // playback.
            s.hostDeviceId = device;
        }
        s.participants.push_back(
            {device, "Appareil " + std::to_string(s.participants.size() + 1), mode, now});
        p = s.participants.end() - 1;
    }
    p->lastSeenMs = now;
    // Only the host's write reaches playback and queue, while a listener's still replaces state,
    // version and time. Empty values stand in for null because documentLocked reads a null
    // hostPlayback as nothing published.
    if (p->deviceId == s.hostDeviceId) {
        s.hostPlayback = playback.is_null() ? Json::object() : playback;
        s.hostQueue = queue.is_null() ? Json::array() : queue;
    }
    s.lastState = state;
    // A version sent by the client is taken as it is; without one the stored version goes up by
    // one, for example from 7 to 8.
    s.stateVersion = body.value("state_version", s.stateVersion + 1);
    const Json& updatedAt = body.contains("updated_at") ? body["updated_at"] : Json();
    // An updated_at that is not text is replaced by the server's time instead of being refused.
    s.updatedAt = updatedAt.is_string() ? updatedAt.get<std::string>() : isoUtc(now);

    // The report is filled only for a track the catalogue knows; otherwise *report stays as the
    // caller passed it, and the write still succeeds.
    if (playback.is_object() && playback.contains("track_id") && playback["track_id"].is_string() &&
        catalogue_.findTrack(playback["track_id"].get<std::string>())) {
        PlaybackReport r;
        r.trackId = playback["track_id"].get<std::string>();
        if (playback.contains("position_seconds") && playback["position_seconds"].is_number()) {
            // Seconds become whole milliseconds and negative positions become 0: 12.5 gives 12500
            // and -3 gives 0.
            r.positionMs = std::max<std::int64_t>(
                0, static_cast<std::int64_t>(playback["position_seconds"].get<double>() * 1000));
        }
        r.isPlaying = playback.contains("is_playing") && playback["is_playing"].is_boolean() &&
                      playback["is_playing"].get<bool>();
        *report = r;
    }
    return WriteStatus::Ok;
}

}  // namespace vorelune::demo
