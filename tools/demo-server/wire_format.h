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

// Older media paths, which the client still resolves.
inline constexpr const char* kOlderStreamPrefix = "/api/vorelune/apps/stream/";
inline constexpr const char* kOlderCoverPrefix = "/api/vorelune/apps/covers/";

// The JSON objects of the wire. Tracks and albums come in the several key
// spellings and value forms that servers have used over time (snake case,
// camel case, older names, durations in seconds, bare or absolute media
// references), chosen by the record's number so that every run serves the same
// documents and each spelling is met in any list.
class WireFormat {
public:
    explicit WireFormat(const Catalogue& catalogue) : catalogue_(catalogue) {}

    // The server's own address, for the records that carry absolute URLs. Set
    // once before serving.
    void setOrigin(std::string origin) { origin_ = std::move(origin); }

    static constexpr int kTrackSpellings = 4;
    static constexpr int kAlbumSpellings = 3;
    static int trackSpelling(const CatalogTrack& t);
    static int albumSpelling(const CatalogAlbum& a);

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
    std::string origin_;
};

}  // namespace vorelune::demo
