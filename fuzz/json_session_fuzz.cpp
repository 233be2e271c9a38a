// A shared listening session's document, as the controller reads it at every
// poll: the role, the join code and the playback to follow.

#include <cstddef>
#include <cstdint>

#include "core/http/json_body.h"
#include "features/rift/providers/rift_session_document.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    const std::optional<Json> session = parseJsonBody(fuzz::bytes(data, size));
    // The repository hands on objects only.
    if (!session || !session->is_object()) {
        return 0;
    }
    (void)sessionTrackId(*session);  // never throws
    try {
        (void)_readMyRole(&*session);
        (void)_readSessionCode(&*session);
    } catch (const nlohmann::json::type_error&) {
        // A member that must be looked into is not an object.
    }
    std::optional<RemotePlayback> remote;
    try {
        remote = RemotePlayback::read(*session);
    } catch (const nlohmann::json::type_error&) {
        return 0;
    }
    (void)remote->trackIdText();
    (void)remote->signature();
    if (const std::optional<qint64> position = remote->position()) {
        FUZZ_CHECK(*position >= 0 && *position <= 366LL * 24 * 3600);
    }
    for (const QString& id : remote->queue) {
        FUZZ_CHECK(!id.trimmed().isEmpty());
    }
    return 0;
}
