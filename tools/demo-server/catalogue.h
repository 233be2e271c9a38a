#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorelune::demo {

enum class LyricsKind { None, Plain, Synced };

struct CatalogTrack {
    std::string id;
    std::string title;
    std::string artist;
    std::string albumId;
    std::string albumTitle;
    std::string genre;
    int year = 0;
    int trackNumber = 0;
    std::int64_t durationMs = 0;
    std::uint64_t seed = 0;  // drives the generated melody
    LyricsKind lyrics = LyricsKind::None;
};

struct CatalogAlbum {
    std::string id;
    std::string title;
    std::string artist;
    std::string genre;
    int year = 0;
    std::uint64_t seed = 0;            // drives the generated cover
    std::vector<size_t> trackIndexes;  // into Catalogue::tracks(), in track order
    std::int64_t durationMs = 0;
};

struct TrackLyricsText {
    std::optional<std::string> text;
    bool synced = false;
};

// The generated catalogue: the same albums, tracks and lyrics on every run.
class Catalogue {
public:
    // Ten tracks per album; the first 120 tracks are the same whatever the size.
    static Catalogue generate(size_t trackCount = kDefaultTrackCount);
    static constexpr size_t kDefaultTrackCount = 120;

    const std::vector<CatalogAlbum>& albums() const { return albums_; }
    const std::vector<CatalogTrack>& tracks() const { return tracks_; }
    // Newest additions first: the order the track list is served in.
    const std::vector<size_t>& recentOrder() const { return recentOrder_; }

    const CatalogTrack* findTrack(const std::string& id) const;
    // Also by the album's number ("7" for "al-07"), the form in which some
    // records carry the id.
    const CatalogAlbum* findAlbum(const std::string& id) const;
    // The album's number, its 1-based place in albums().
    static int albumNumber(const std::string& albumId);

    // Tracks whose title, artist or album contains every word of `query`,
    // ignoring case and accents, in catalogue order.
    std::vector<const CatalogTrack*> search(const std::string& query, size_t limit) const;

    TrackLyricsText lyricsFor(const CatalogTrack& track) const;

    // File name of an album's cover as the wire carries it ("al-01.png").
    static std::string coverFileName(const std::string& albumId);

private:
    std::vector<CatalogAlbum> albums_;
    std::vector<CatalogTrack> tracks_;
    std::vector<size_t> recentOrder_;
    std::vector<std::string> searchKeys_;  // folded title, artist and album per track
    std::unordered_map<std::string, size_t> trackIndex_;
    std::unordered_map<std::string, size_t> albumIndex_;
};

// Lower-cased text without accents, for matching.
std::string foldForSearch(const std::string& text);

}  // namespace vorelune::demo
