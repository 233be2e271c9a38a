#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth_service.h"
#include "catalogue.h"
#include "wire_format.h"

namespace vorelune::demo {

// What a device reported playing, for the account's resume record.
struct PlaybackReport {
    std::string trackId;
    std::int64_t positionMs = 0;
    bool isPlaying = false;
};

struct RiftConfig {
    std::string sessionId;
    std::string ownerUserId;
    // False: a virtual device hosts and every client device follows it.
    // True: the first client device that publishes hosts.
    bool clientsHost = false;
};

// Shared listening sessions. The demo has one session, owned by the demo
// account. A device is recognised by its sign-in: the device id it publishes
// with is remembered for the sign-in, which is how a later read can mark the
// caller's own participant entry. Thread-safe.
class RiftHub {
public:
    using NowMs = std::function<std::int64_t()>;

    RiftHub(const Catalogue& catalogue, RiftConfig config, NowMs now);

    // The session document as the caller sees it, or nothing when the caller's
    // account has no session of that id.
    std::optional<Json> sessionDocument(const std::string& id, const Principal& caller) const;

    enum class WriteStatus { Ok, NotFound, Invalid };
    // Stores a published state. `error` explains Invalid; `report` is set when the
    // state names a known track.
    WriteStatus writeState(const std::string& id, const Principal& caller, const Json& body,
                           std::string* error, std::optional<PlaybackReport>* report);

    // A new session of the owner's account; false when the id is taken.
    // `virtualHost`: the virtual device hosts it, otherwise the first client
    // device that publishes does.
    bool createSession(const std::string& id, const std::string& name, bool virtualHost);

    enum class RoleStatus { Ok, NotFound, Invalid };
    // Makes a device host (the previous host then follows) or follower, adding
    // it to the session if it has not published yet.
    RoleStatus setDeviceRole(const std::string& sessionId, const std::string& deviceId,
                             const std::string& role, const std::string& name);

    // The owner's view of a session, for the admin endpoint.
    std::optional<Json> ownerDocument(const std::string& id) const;

    static constexpr const char* kVirtualDeviceId = "salon-demo";

private:
    struct Participant {
        std::string deviceId;
        std::string name;
        std::string mode;
        std::int64_t lastSeenMs = 0;
    };
    struct Session {
        std::string id;
        std::string code;
        std::string name;
        std::string ownerUserId;
        bool clientsHost = false;
        std::int64_t createdAtMs = 0;
        std::vector<Participant> participants;
        std::map<std::string, std::string> deviceBySignIn;
        std::string hostDeviceId;
        Json hostPlayback;  // null until the host publishes
        Json hostQueue;
        Json lastState;  // null until someone publishes
        std::int64_t stateVersion = 0;
        std::string updatedAt;
    };

    // Where the virtual host is in its looping queue at `now`.
    void virtualPlayback(std::int64_t now, Json* playback, Json* queue) const;
    std::string roleForNewDevice(const Session& s) const;
    std::optional<Json> documentLocked(const std::string& id, const Principal& caller) const;

    const Catalogue& catalogue_;
    RiftConfig config_;
    NowMs now_;
    std::int64_t startedAtMs_;
    std::vector<std::string> virtualQueue_;
    mutable std::mutex mutex_;
    std::map<std::string, Session> sessions_;
};

}  // namespace vorelune::demo
