/*
 * Checks how a Playlist is read from JSON, which malformed members make it unreadable, and what
 * equality means for it. Reading is lenient about the id, the owner and single track entries, but
 * strict about the cover, the count, the description and the update time. A strict member of the
 * wrong kind throws RecordFormatError naming the record and field.
 */
#include "core/models/playlist.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/models/record_format_error.h"

namespace {

using vorelune::Json;
using vorelune::Playlist;
using vorelune::RecordFormatError;

// The numeric id becomes the text "9", and the entry 1 in tracks is dropped because it is not an
// object, leaving two tracks.
TEST(PlaylistTest, ReadsItsFields) {
    const Playlist playlist = Playlist::fromJson(Json::parse(R"({
        "id": 9, "name": "Matin ☀", "cover": "c.jpg", "track_count": 2,
        "description": "d", "updated_at": "2024-01-01T00:00:00Z", "owner_id": {"any": "form"},
        "tracks": [{"track_id": "a"}, 1, {"id": "b"}]
    })"));
    EXPECT_EQ(playlist.id(), QStringLiteral("9"));
    EXPECT_EQ(playlist.name(), QStringLiteral("Matin ☀"));
    EXPECT_EQ(playlist.coverFile(), QStringLiteral("c.jpg"));
    EXPECT_EQ(playlist.trackCount(), 2);
    // Asserted, because the indexing below needs both entries.
    ASSERT_EQ(playlist.tracks().size(), 2);
    EXPECT_EQ(playlist.tracks()[0].id(), QStringLiteral("a"));
    EXPECT_EQ(playlist.tracks()[1].id(), QStringLiteral("b"));

    const Playlist empty = Playlist::fromJson(Json::object());
    EXPECT_EQ(empty.id(), QString());
    EXPECT_EQ(empty.name(), QString());
    EXPECT_EQ(empty.coverFile(), std::nullopt);
    EXPECT_EQ(empty.trackCount(), 0);
    EXPECT_TRUE(empty.tracks().isEmpty());
}

// Track::fromJson prefers the opposite order, cover before cover_file, and also reads coverFile,
// which is ignored here.
TEST(PlaylistTest, CoverFilePrefersCoverFileOverCover) {
    struct Case {
        const char* json;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {R"({"cover_file": null, "cover": "c"})", "c"},
        {R"({"cover": "c", "cover_file": "f"})", "f"},
        {R"({"coverFile": "ignored"})", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Playlist::fromJson(Json::parse(c.json)).coverFile(), c.expected) << c.json;
    }
}

TEST(PlaylistTest, WrongKindsOfStrictMembersMakeThePlaylistUnreadable) {
    struct Case {
        const char* json;
        const char* field;
    };
    // In the first row cover_file is present, so its wrong kind fails at once and the valid cover
    // is never tried. Both cover keys are reported as coverFile, whereas updated_at keeps its JSON
    // name.
    const Case cases[] = {
        {R"({"cover_file": 1, "cover": "c"})", "coverFile"},
        {R"({"cover": {"file": "f"}})", "coverFile"},
        {R"({"track_count": "2"})", "trackCount"},
        {R"({"description": 5})", "description"},
        {R"({"updated_at": 1700000000})", "updated_at"},
    };
    for (const Case& c : cases) {
        try {
            Playlist::fromJson(Json::parse(c.json));
            ADD_FAILURE() << c.json << " was read";
        } catch (const RecordFormatError& error) {
            EXPECT_EQ(error.record(), "Playlist") << c.json;
            EXPECT_EQ(error.field(), c.field) << c.json;
        }
    }
    EXPECT_NO_THROW(Playlist::fromJson(
        Json::parse(R"({"description": null, "updated_at": null, "owner_id": [1]})")));
}

// Only copies of one playlist are equal. Reading the same document twice gives two different
// values, so the set keeps two of its three entries, and the hash has to follow the same identity.
TEST(PlaylistTest, EqualityIsIdentity) {
    const Json object = Json::parse(R"({"id": "p1"})");
    const Playlist first = Playlist::fromJson(object);
    const Playlist copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_NE(Playlist::fromJson(object), first);
    EXPECT_EQ(QSet<Playlist>({first, copy, Playlist::fromJson(object)}).size(), 2);
    EXPECT_EQ(
        first.toString(),
        QStringLiteral("Playlist(id: p1, name: , coverFile: null, trackCount: 0, tracks: 0)"));
}

}  // namespace
