#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "catalogue.h"
#include "library_store.h"

namespace vorelune::demo {

using Json = nlohmann::ordered_json;

// Paths under which the client finds media; bare names are resolved against them.
inline constexpr const char* kStreamPrefix = "/api/vorelune/apps/v2/stream/";
inline constexpr const char* kCoverPrefix = "/api/vorelune/apps/v2/covers/";

// "2024-05-01T12:00:00.000Z".
std::string isoUtc(std::int64_t ms);

// The JSON objects of the wire, in the snake-case spelling the client reads first.
class WireFormat {
public:
    explicit WireFormat(const Catalogue& catalogue) : catalogue_(catalogue) {}

    Json track(const CatalogTrack& t, const std::set<std::string>& favorites) const;
    Json album(const CatalogAlbum& a, bool withTracks,
               const std::set<std::string>& favorites) const;
    // Tracks that left the catalogue are skipped; `withTracks` adds the list.
    Json playlist(const StoredPlaylist& p, const std::string& ownerId, bool withTracks,
                  const std::set<std::string>& favorites) const;
    Json lyrics(const CatalogTrack& t) const;
    // Null when there is no record or its track is unknown.
    Json resume(const std::optional<ResumeRecord>& r, const std::set<std::string>& favorites) const;

private:
    const Catalogue& catalogue_;
};

}  // namespace vorelune::demo
