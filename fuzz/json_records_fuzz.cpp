// The catalogue's records (tracks, albums, playlists, the resume point,
// lyrics) read from a server answer, as the REST clients read them: the body
// through the HTTP client's JSON reader, the envelope's "data" as well as the
// document itself, list answers entry by entry.

#include <cstddef>
#include <cstdint>

#include "core/http/json_body.h"
#include "core/models/album.h"
#include "core/models/lyrics.h"
#include "core/models/playlist.h"
#include "core/models/record_format_error.h"
#include "core/models/resume_info.h"
#include "core/models/track.h"
#include "fuzz_check.h"

namespace vorelune::fuzz {
namespace {

void readTrack(const Json& object) {
    // Never fails, and what it wrote reads back the same.
    const Track track = Track::fromJson(object);
    FUZZ_CHECK(Track::fromJson(track.toJson()) == track);
    FUZZ_CHECK(qHash(track) == qHash(Track::fromJson(track.toJson())));
    (void)track.toString();
}

void readAlbum(const Json& object) {
    try {
        const Album album = Album::fromJson(object);
        (void)album.totalDurationMs();
        (void)album.toString();
    } catch (const RecordFormatError&) {
        // The documented failure of an unreadable record.
    }
}

void readPlaylist(const Json& object) {
    try {
        (void)Playlist::fromJson(object).toString();
    } catch (const RecordFormatError&) {
    }
}

void readResume(const Json& object) {
    try {
        const ResumeInfo resume = ResumeInfo::fromJson(object);
        FUZZ_CHECK(ResumeInfo::fromJson(resume.toJson()) == resume);
        (void)resume.toString();
    } catch (const RecordFormatError&) {
    }
}

void readLyrics(const Json& object) {
    try {
        const TrackLyrics lyrics = TrackLyrics::fromJson(object);
        (void)lyrics.hasLyrics();
        const QList<LyricLine> lines = lyrics.lines();
        for (const LyricLine& line : lines) {
            FUZZ_CHECK(!line.text.isEmpty());
        }
        (void)lyrics.toString();
    } catch (const RecordFormatError&) {
    }
}

void readObject(const Json& object) {
    readTrack(object);
    readAlbum(object);
    readPlaylist(object);
    readResume(object);
    readLyrics(object);
}

void readAnswer(const Json& answer) {
    if (answer.is_object()) {
        readObject(answer);
        // Album and playlist pages hold their tracks in a list member.
        (void)trackListFromJson(json::member(answer, "tracks"));
    } else if (answer.is_array()) {
        (void)trackListFromJson(&answer);
        for (const Json& entry : answer) {
            if (entry.is_object()) {
                readObject(entry);
            }
        }
    }
}

}  // namespace
}  // namespace vorelune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorelune;
    const std::optional<Json> document = parseJsonBody(fuzz::bytes(data, size));
    if (!document) {
        return 0;
    }
    fuzz::readAnswer(*document);
    if (const Json* inner = json::member(*document, "data")) {
        fuzz::readAnswer(*inner);
    }
    return 0;
}
