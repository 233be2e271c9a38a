/*
 * Turns catalogue and library records into the JSON sent to clients. Tracks and albums pick one of
 * several key layouts from their own number, then receive a set of fields common to all layouts.
 * Albums, playlists and resume records embed tracks through the same track builder, so a single
 * list can mix layouts. Everything is read from the catalogue held by reference, which must
 * outlive this object.
 */
#include "wire_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vorelune::demo {

// Splits the count into whole seconds for the calendar fields and a remainder for the
// milliseconds: 1714564800123 gives "2024-05-01T12:00:00.123Z".
std::string isoUtc(std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // gmtime_r fills the local struct, where gmtime would use a static one shared between threads.
    gmtime_r(&seconds, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf;
}

// Reads the number after the first three characters of the id, which must be at least that long.
// Number 1 gives 0, 4 gives 3 and 5 gives 0 again. Adding the count less one, and not subtracting
// one, keeps number 0 from giving a negative result.
int WireFormat::trackSpelling(const CatalogTrack& t) {
    return (std::atoi(t.id.c_str() + 3) + kTrackSpellings - 1) % kTrackSpellings;
}

int WireFormat::albumSpelling(const CatalogAlbum& a) {
    return (Catalogue::albumNumber(a.id) + kAlbumSpellings - 1) % kAlbumSpellings;
}

Json WireFormat::track(const CatalogTrack& t, const std::set<std::string>& favorites) const {
    const std::string cover = Catalogue::coverFileName(t.albumId);
    const bool favorite = favorites.count(t.id) > 0;
    Json j = Json::object();
    // The layouts differ in value types as well as in key names. A track of 215500 ms is sent as
    // 215500 in the first two, as 215 in the third and as 215.5 in the last.
    switch (trackSpelling(t)) {
        case 0:  // the current snake-case form
            j = {{"id", t.id},
                 {"title", t.title},
                 {"artist", t.artist},
                 {"album", t.albumTitle},
                 {"cover_file", cover},
                 {"cover_url", std::string(kCoverPrefix) + cover},
                 {"stream_url", std::string(kStreamPrefix) + t.id},
                 {"duration_ms", t.durationMs},
                 {"is_favorite", favorite}};
            break;
        case 1:  // camel case, with the older media paths
            j = {{"id", t.id},
                 {"title", t.title},
                 {"artist", t.artist},
                 {"album", t.albumTitle},
                 {"coverFile", std::string(kOlderCoverPrefix) + cover},
                 {"coverUrl", std::string(kOlderCoverPrefix) + cover},
                 {"streamUrl", std::string(kOlderStreamPrefix) + t.id},
                 {"durationMs", t.durationMs},
                 {"isFavorite", favorite}};
            break;
        case 2:  // older names: bare media names, whole seconds, 0/1 flags
            j = {{"track_id", t.id},
                 {"track_title", t.title},
                 {"track_artist", t.artist},
                 {"album_title", t.albumTitle},
                 {"cover", cover},
                 {"stream", t.id},
                 {"duration", t.durationMs / 1000},
                 {"favorite", favorite ? 1 : 0}};
            break;
        // These URLs start with the origin, so setOrigin must have run first; with an empty origin
        // they would be plain paths.
        default:  // absolute URLs on the server's own address, fractional seconds
            j = {{"id", t.id},
                 {"name", t.title},
                 {"author", t.artist},
                 {"album_name", t.albumTitle},
                 {"cover", {{"file", cover}}},
                 {"cover_url", origin_ + kCoverPrefix + cover},
                 {"stream_url", origin_ + kStreamPrefix + t.id},
                 {"duration_seconds", static_cast<double>(t.durationMs) / 1000.0},
                 {"favorite", favorite}};
            break;
    }
    // Added after the switch because each case assigns a whole new object, which would discard
    // fields set earlier.
    j["album_id"] = t.albumId;
    j["track_number"] = t.trackNumber;
    j["year"] = t.year;
    j["genre"] = t.genre;
    j["has_lyrics"] = t.lyrics != LyricsKind::None;
    return j;
}

Json WireFormat::album(const CatalogAlbum& a, bool withTracks,
                       const std::set<std::string>& favorites) const {
    const std::string cover = Catalogue::coverFileName(a.id);
    Json j = Json::object();
    switch (albumSpelling(a)) {
        case 0:
            j = {{"id", a.id},
                 {"title", a.title},
                 {"artist", a.artist},
                 {"cover_file", cover},
                 {"cover_url", std::string(kCoverPrefix) + cover}};
            break;
        case 1:
            j = {{"album_id", a.id},
                 {"name", a.title},
                 {"author", a.artist},
                 {"coverFile", std::string(kCoverPrefix) + cover},
                 {"coverUrl", std::string(kCoverPrefix) + cover}};
            break;
        default:  // the id as a number, which the album routes also accept
            j = {{"id", Catalogue::albumNumber(a.id)},
                 {"album_title", a.title},
                 {"album_artist", a.artist},
                 {"cover", cover},
                 {"cover_url", origin_ + kCoverPrefix + cover}};
            break;
    }
    j["year"] = a.year;
    j["genre"] = a.genre;
    j["track_count"] = a.trackIndexes.size();
    j["duration_ms"] = a.durationMs;
    // The count above is present either way; only the list itself is optional. Each track picks
    // its layout from its own number, whatever layout the album uses.
    if (withTracks) {
        Json tracks = Json::array();
        for (size_t i : a.trackIndexes) {
            tracks.push_back(track(catalogue_.tracks()[i], favorites));
        }
        j["tracks"] = std::move(tracks);
    }
    return j;
}

Json WireFormat::playlist(const StoredPlaylist& p, const std::string& ownerId, bool withTracks,
                          const std::set<std::string>& favorites) const {
    // The list is built even when it is not returned, because the count, the cover and the
    // description depend on which tracks are still in the catalogue.
    Json tracks = Json::array();
    std::string cover;
    for (const auto& id : p.trackIds) {
        if (const CatalogTrack* t = catalogue_.findTrack(id)) {
            // The cover comes from the first track that is still found, not from the first id
            // stored.
            if (cover.empty()) {
                cover = Catalogue::coverFileName(t->albumId);
            }
            tracks.push_back(track(*t, favorites));
        }
    }
    Json j = {{"id", p.id}, {"name", p.name}};
    // Both spellings of the cover, and a description on some.
    const bool older = std::atoi(p.id.c_str() + 3) % 2 == 0;
    // With no track found there is no cover, and the key is left out altogether.
    if (!cover.empty()) {
        j[older ? "cover" : "cover_file"] = cover;
    }
    if (older) {
        j["description"] = "Playlist de " + std::to_string(tracks.size()) + " titres";
    }
    // The count has to be read before the list is moved into the result below.
    j["track_count"] = tracks.size();
    j["owner_id"] = ownerId;
    j["updated_at"] = isoUtc(p.updatedAtMs);
    if (withTracks) {
        j["tracks"] = std::move(tracks);
    }
    return j;
}

Json WireFormat::lyrics(const CatalogTrack& t) const {
    TrackLyricsText text = catalogue_.lyricsFor(t);
    // A track without text sends an explicit null, so the key is there in both cases.
    return {{"track_id", t.id},
            {"lyrics", text.text ? Json(*text.text) : Json(nullptr)},
            {"synced", text.synced}};
}

Json WireFormat::resume(const std::optional<ResumeRecord>& r,
                        const std::set<std::string>& favorites) const {
    if (!r) {
        return nullptr;
    }
    const CatalogTrack* t = catalogue_.findTrack(r->trackId);
    if (!t) {
        return nullptr;
    }
    // A stored position may lie outside the track: 250000 in a track of 200000 ms is sent as
    // 200000, and a negative one as 0.
    std::int64_t position = std::clamp<std::int64_t>(r->positionMs, 0, t->durationMs);
    return {{"track", track(*t, favorites)},
            {"position_ms", position},
            {"was_playing", r->wasPlaying},
            {"updated_at", isoUtc(r->updatedAtMs)}};
}

}  // namespace vorelune::demo
