/*
 * Reads albums from JSON text and checks which keys count, which values are converted and which
 * are refused. Text fields and the track list are lenient, while covers and numbers are strict and
 * raise a RecordFormatError that names the record and the field. The later tests cover what an
 * album does once it is read: its total duration, its equality by identity and its text form.
 */
#include "core/models/album.h"

#include <gtest/gtest.h>

#include <QSet>
#include <limits>
#include <unordered_set>

#include "core/models/record_format_error.h"

namespace {

using vorelune::Album;
using vorelune::Json;
using vorelune::RecordFormatError;
using vorelune::Track;

TEST(AlbumTest, ReadsEveryFieldWithItsOwnKeys) {
    // "id" wins over "album_id", "name" serves as the title, and "author" gives the artist
    // although "album_artist" is there too. Fractions are cut, not rounded: 12.9 becomes 12 and
    // 9000.7 becomes 9000.
    const Album album = Album::fromJson(Json::parse(R"({
        "album_id": "ignored", "id": 42, "name": "Nuit", "album_artist": "x", "author": true,
        "cover": "c.jpg", "cover_url": "/covers/c.jpg", "track_count": 12.9,
        "duration_ms": 9000.7, "tracks": [{"id": "a"}]
    })"));
    EXPECT_EQ(album.id(), QStringLiteral("42"));
    EXPECT_EQ(album.title(), QStringLiteral("Nuit"));
    EXPECT_EQ(album.artist(), QStringLiteral("true"));
    EXPECT_EQ(album.coverFile(), QStringLiteral("c.jpg"));
    EXPECT_EQ(album.coverUrl(), QStringLiteral("/covers/c.jpg"));
    EXPECT_EQ(album.trackCount(), 12);
    EXPECT_EQ(album.durationMs(), 9000);
    ASSERT_EQ(album.tracks().size(), 1);
    // Tracks compare by their values, so a freshly built one can be equal here; two albums built
    // alike would not be.
    EXPECT_EQ(album.tracks()[0], Track({.id = "a"}));

    // The same object read as a track: numbers are no track ids.
    EXPECT_EQ(Track::fromJson(Json::parse(R"({"id": 42})")).id(), QString());
}

TEST(AlbumTest, TextFieldsTakeTheTextFormOfAnyValueAndDefaultToEmpty) {
    struct Case {
        const char* json;
        const char* id;
        const char* title;
        const char* artist;
    };
    // A null key falls through to the next one: "id" is null, so "album_id": 7 gives "7". Objects
    // and arrays become compact JSON. 18446744073709551615 is the largest unsigned 64-bit number
    // and would lose digits if it passed through a double.
    const Case cases[] = {
        {R"({})", "", "", ""},
        {R"({"id": null, "album_id": 7, "album_title": 1.5, "artist": "Ørjan"})", "7", "1.5",
         "Ørjan"},
        {R"({"id": "a1", "title": {"fr": "Nuit"}, "name": "n", "author": [1, "b"]})", "a1",
         R"({"fr":"Nuit"})", R"([1,"b"])"},
        {R"({"id": 18446744073709551615, "title": false})", "18446744073709551615", "false", ""},
    };
    for (const Case& c : cases) {
        const Album album = Album::fromJson(Json::parse(c.json));
        EXPECT_EQ(album.id(), QString::fromUtf8(c.id)) << c.json;
        EXPECT_EQ(album.title(), QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(album.artist(), QString::fromUtf8(c.artist)) << c.json;
    }
}

TEST(AlbumTest, CoversAreTextsOrAbsent) {
    struct Case {
        const char* json;
        // nullopt stands for an absent cover, which is kept apart from an empty text.
        std::optional<QString> coverFile;
        std::optional<QString> coverUrl;
    };
    // The first key that is not null wins: "cover" comes before "cover_file", and "coverUrl"
    // before "cover_url".
    const Case cases[] = {
        {R"({})", std::nullopt, std::nullopt},
        {R"({"coverFile": null, "cover": null, "cover_file": "f"})", "f", std::nullopt},
        {R"({"cover_file": "f", "cover": "c"})", "c", std::nullopt},
        // Unlike a track, "cover" is never the album's cover address.
        {R"({"cover": "c"})", "c", std::nullopt},
        {R"({"coverUrl": "u", "cover_url": "v"})", std::nullopt, "u"},
    };
    for (const Case& c : cases) {
        const Album album = Album::fromJson(Json::parse(c.json));
        EXPECT_EQ(album.coverFile(), c.coverFile) << c.json;
        EXPECT_EQ(album.coverUrl(), c.coverUrl) << c.json;
    }
}

TEST(AlbumTest, WrongKindsOfStrictMembersMakeTheAlbumUnreadable) {
    struct Case {
        const char* json;
        // The field is reported under one fixed name whichever key held the value, so "cover" and
        // "cover_file" both report coverFile. A wrong kind is not skipped in favour of a later
        // key: "coverFile": 3 fails although "cover_file" holds a text.
        const char* field;
    };
    const Case cases[] = {
        {R"({"cover": {"path": "p.jpg"}})", "coverFile"},
        {R"({"coverFile": 3, "cover_file": "f"})", "coverFile"},
        {R"({"cover_file": false})", "coverFile"},
        {R"({"coverUrl": ["u"]})", "coverUrl"},
        {R"({"cover_url": 1})", "coverUrl"},
        {R"({"track_count": "12"})", "trackCount"},
        {R"({"track_count": true})", "trackCount"},
        {R"({"duration_ms": "9000"})", "durationMs"},
        {R"({"duration_ms": {"value": 9000}})", "durationMs"},
    };
    for (const Case& c : cases) {
        try {
            Album::fromJson(Json::parse(c.json));
            // Reached just when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.json << " was read";
        } catch (const RecordFormatError& error) {
            EXPECT_EQ(error.record(), "Album") << c.json;
            EXPECT_EQ(error.field(), c.field) << c.json;
        }
    }
    // Null is "not given", never a wrong kind.
    const Album album = Album::fromJson(Json::parse(
        R"({"cover": null, "cover_url": null, "track_count": null, "duration_ms": null})"));
    EXPECT_EQ(album.trackCount(), 0);
    EXPECT_EQ(album.durationMs(), 0);
}

TEST(AlbumTest, TrackListKeepsObjectEntriesInOrderAndSkipsTheRest) {
    const Album album = Album::fromJson(Json::parse(
        R"({"tracks": [{"id": "a"}, 3, "text", null, [{"id": "x"}], {"id": "b", "duration": "x"}]})"));
    // The number, the text, the null and the nested array are dropped. The last entry stays
    // although its duration is a text, so one bad member does not cost the track.
    ASSERT_EQ(album.tracks().size(), 2);
    EXPECT_EQ(album.tracks()[0].id(), QStringLiteral("a"));
    EXPECT_EQ(album.tracks()[1].id(), QStringLiteral("b"));

    // A track list of the wrong kind counts as empty and does not throw, unlike the covers and
    // numbers above.
    for (const char* text : {R"({"tracks": {"id": "a"}})", R"({"tracks": "a"})", R"({})"}) {
        EXPECT_TRUE(Album::fromJson(Json::parse(text)).tracks().isEmpty()) << text;
    }
}

TEST(AlbumTest, TotalDurationPrefersTheAnnouncedOne) {
    const auto total = [](const char* text) {
        return Album::fromJson(Json::parse(text)).totalDurationMs();
    };
    // An announced 0 counts as not given, so the tracks are added up: 1000 ms plus 2.5 s, which is
    // 1000 + 2500 = 3500. A negative value is treated the same way, while 9000 wins over its track
    // of 1000.
    EXPECT_EQ(total(R"({"duration_ms": 0, "tracks": [{"duration_ms": 1000}, {"duration": 2.5}]})"),
              3500);
    EXPECT_EQ(total(R"({"duration_ms": 9000, "tracks": [{"duration_ms": 1000}]})"), 9000);
    EXPECT_EQ(total(R"({"duration_ms": -5, "tracks": [{"duration_ms": 1000}]})"), 1000);
    EXPECT_EQ(total(R"({})"), 0);
    // Two huge tracks must not wrap around to a negative total.
    EXPECT_EQ(total(R"({"tracks": [{"duration_ms": 9e18}, {"duration_ms": 9e18}]})"),
              std::numeric_limits<qint64>::max());
}

TEST(AlbumTest, EqualityIsIdentity) {
    const Json object = Json::parse(R"({"id": "a1", "title": "Nuit"})");
    // Each read creates a new identity even from the same object, while a copy keeps the identity
    // of its source.
    const Album first = Album::fromJson(object);
    const Album second = Album::fromJson(object);
    const Album copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_NE(second, first);
    // Equal albums must hash alike, or the two sets below could hold first and copy as separate
    // entries and reach 3.
    EXPECT_EQ(qHash(copy), qHash(first));
    EXPECT_EQ(QSet<Album>({first, copy, second}).size(), 2);
    EXPECT_EQ(std::unordered_set<Album>({first, copy, second}).size(), 2u);
    // Even two empty albums differ, so a default album cannot serve as a value to compare with.
    EXPECT_NE(Album(), Album());
}

TEST(AlbumTest, TextFormNamesTheFields) {
    // An absent cover prints as null but an empty artist as nothing, and the tracks appear as a
    // count.
    const Album album(
        {.id = "a1", .title = "Nuit", .coverUrl = "/c", .trackCount = 2, .tracks = {Track()}});
    EXPECT_EQ(album.toString(),
              QStringLiteral("Album(id: a1, title: Nuit, artist: , coverFile: null, coverUrl: /c, "
                             "trackCount: 2, durationMs: 0, tracks: 1)"));
    // Googletest prints an album in the same form, so failed comparisons show its fields and not
    // raw bytes.
    EXPECT_EQ(testing::PrintToString(album), album.toString().toStdString());
}

}  // namespace
