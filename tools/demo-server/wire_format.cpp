#include "wire_format.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vorelune::demo {

std::string isoUtc(std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf;
}

Json WireFormat::track(const CatalogTrack& t, const std::set<std::string>& favorites) const {
    std::string cover = Catalogue::coverFileName(t.albumId);
    return {{"id", t.id},
            {"title", t.title},
            {"artist", t.artist},
            {"album", t.albumTitle},
            {"album_id", t.albumId},
            {"track_number", t.trackNumber},
            {"year", t.year},
            {"genre", t.genre},
            {"cover_file", cover},
            {"cover_url", std::string(kCoverPrefix) + cover},
            {"stream_url", std::string(kStreamPrefix) + t.id},
            {"duration_ms", t.durationMs},
            {"is_favorite", favorites.count(t.id) > 0},
            {"has_lyrics", t.lyrics != LyricsKind::None}};
}

Json WireFormat::album(const CatalogAlbum& a, bool withTracks,
                       const std::set<std::string>& favorites) const {
    std::string cover = Catalogue::coverFileName(a.id);
    Json j = {{"id", a.id},
              {"title", a.title},
              {"artist", a.artist},
              {"year", a.year},
              {"genre", a.genre},
              {"cover_file", cover},
              {"cover_url", std::string(kCoverPrefix) + cover},
              {"track_count", a.trackIndexes.size()},
              {"duration_ms", a.durationMs}};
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
    Json tracks = Json::array();
    std::string cover;
    for (const auto& id : p.trackIds) {
        if (const CatalogTrack* t = catalogue_.findTrack(id)) {
            if (cover.empty()) {
                cover = Catalogue::coverFileName(t->albumId);
            }
            tracks.push_back(track(*t, favorites));
        }
    }
    Json j = {{"id", p.id}, {"name", p.name}};
    if (!cover.empty()) {
        j["cover_file"] = cover;
    }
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
    std::int64_t position = std::clamp<std::int64_t>(r->positionMs, 0, t->durationMs);
    return {{"track", track(*t, favorites)},
            {"position_ms", position},
            {"was_playing", r->wasPlaying},
            {"updated_at", isoUtc(r->updatedAtMs)}};
}

}  // namespace vorelune::demo
