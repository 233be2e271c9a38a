#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/models/album.h"
#include "core/models/lyrics.h"
#include "core/models/playlist.h"
#include "core/models/record_format_error.h"
#include "core/models/track.h"

namespace {

using vorelune::Album;
using vorelune::Json;
using vorelune::Playlist;
using vorelune::RecordFormatError;
using vorelune::Track;
using vorelune::TrackLyrics;

// Every key any reader looks at, plus a few it does not.
const char* const kKeys[] = {"id",          "track_id",     "album_id",     "title",
                             "name",        "track_title",  "album_title",  "artist",
                             "author",      "track_artist", "album_artist", "album",
                             "album_name",  "coverFile",    "cover",        "cover_file",
                             "coverUrl",    "cover_url",    "streamUrl",    "stream_url",
                             "stream",      "duration_ms",  "durationMs",   "duration_seconds",
                             "duration",    "isFavorite",   "is_favorite",  "favorite",
                             "track_count", "tracks",       "description",  "updated_at",
                             "owner_id",    "lyrics",       "synced",       "file",
                             "path",        "filename",     "unknown",      ""};

// Random values of every kind, including those that trip naive conversions:
// NaN and infinities (possible in documents built in code), extreme integers,
// numbers as text, invalid UTF-8, and nesting.
class ValueMaker {
public:
    explicit ValueMaker(unsigned seed) : engine_(seed) {}

    Json object(int depth) {
        Json out = Json::object();
        const int count = pick(12);
        for (int i = 0; i < count; ++i) {
            out[kKeys[pick(std::size(kKeys))]] = value(depth);
        }
        return out;
    }

    Json value(int depth) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        switch (pick(depth > 0 ? 18 : 15)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 0;
            case 2:
                return std::numeric_limits<qint64>::min();
            case 3:
                return std::numeric_limits<quint64>::max();
            case 4:
                return static_cast<qint64>(engine_()) - 0x7fffffff;
            case 5:
                return std::numeric_limits<double>::quiet_NaN();
            case 6:
                return pick(2) == 0 ? inf : -inf;
            case 7:
                return std::ldexp(static_cast<double>(engine_()), pick(2100) - 1050);
            case 8:
                return -0.5;
            case 9:
                return "215";
            case 10:
                return "ON";
            case 11:
                return std::string("\xff\xfe caf\xc3\xa9");
            case 12:
                return "東京 🎵";
            case 13:
                return "";
            case 14:
                return Json::array();
            case 15:
                return object(depth - 1);
            case 16: {
                Json list = Json::array();
                for (int i = pick(5); i > 0; --i) {
                    list.push_back(pick(2) == 0 ? object(depth - 1) : value(depth - 1));
                }
                return list;
            }
            default:
                return Json::object({{"tracks", Json::array({object(depth - 1)})}});
        }
    }

private:
    int pick(std::size_t bound) {
        return static_cast<int>(engine_() % static_cast<unsigned>(bound));
    }

    std::mt19937 engine_;
};

// Readers must be total: the track reader never fails, the others fail only
// with RecordFormatError, and nothing crashes (run under the sanitizers too).
TEST(ReaderTotalityTest, RandomDocumentsNeverBreakTheReaders) {
    ValueMaker maker(20240611);
    int albumsRead = 0;
    int albumsRefused = 0;
    for (int i = 0; i < 3000; ++i) {
        const Json object = maker.object(3);
        Track track;
        ASSERT_NO_THROW(track = Track::fromJson(object))
            << object.dump(-1, ' ', false, Json::error_handler_t::replace);
        // Whatever was read, the written form reads back to the same track.
        EXPECT_EQ(Track::fromJson(track.toJson()), track);
        try {
            (void)Album::fromJson(object).totalDurationMs();
            ++albumsRead;
        } catch (const RecordFormatError&) {
            ++albumsRefused;
        }
        try {
            (void)Playlist::fromJson(object);
        } catch (const RecordFormatError&) {
        }
        try {
            (void)TrackLyrics::fromJson(object);
        } catch (const RecordFormatError&) {
        }
    }
    // The generator must exercise both outcomes for the test to mean anything.
    EXPECT_GT(albumsRead, 100);
    EXPECT_GT(albumsRefused, 100);
}

}  // namespace
