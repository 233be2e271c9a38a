/*
 * Checks the whole life of a Track: reading it from JSON under several key spellings, writing it
 * back, copying it with changes, comparing, hashing and printing it. Reading never fails: a value
 * of the wrong kind leaves its field at the default. The parameterized suites feed one document
 * per case to Track::fromJson, the first comparing the whole record and the second only the
 * duration. Later tests start from fullTrack() and change single fields, relying on all its fields
 * being set.
 */
#include "core/models/track.h"

#include <gtest/gtest.h>

#include <QSet>
#include <limits>
#include <string>
#include <unordered_set>

namespace {

using vorelune::Json;
using vorelune::Track;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

struct ReadCase {
    const char* json;
    Track::Fields expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.json;
}

class TrackReadTest : public testing::TestWithParam<ReadCase> {};

// The first key that is present and not null settles the field, even if its value cannot be used:
// {"id": 42, "track_id": "t1"} gives an empty id, not t1. Inside a cover object the rule differs,
// as unusable values are passed over: file 5 and path null lead on to id "c9". A cover given as a
// string also serves as coverUrl when no URL key is present.
TEST_P(TrackReadTest, ReadsTheFirstPresentKeyAndConvertsIt) {
    const Json object = Json::parse(GetParam().json);
    EXPECT_EQ(Track::fromJson(object), Track(GetParam().expected));
}

// Key precedence, wrong kinds and the cover rule, checked on the whole record so
// that a value leaking into another field shows up too.
INSTANTIATE_TEST_SUITE_P(
    KeysAndConversions, TrackReadTest,
    testing::Values(
        ReadCase{R"({})", {}}, ReadCase{R"({"id": 42, "track_id": "t1"})", {}},
        ReadCase{R"({"id": null, "track_id": "t1"})", {.id = "t1"}},
        ReadCase{R"({"track_id": "t2", "id": "t1"})", {.id = "t1"}},
        ReadCase{R"({"name": "n", "track_title": "tt"})", {.title = "n"}},
        ReadCase{R"({"track_title": "tt", "title": null})", {.title = "tt"}},
        ReadCase{R"({"title": ["x"], "name": "n"})", {}},
        ReadCase{R"({"author": "a", "track_artist": "ta"})", {.artist = "a"}},
        ReadCase{R"({"artist": {"name": "a"}, "author": "b"})", {}},
        ReadCase{R"({"album": 3, "album_title": "t"})", {}},
        ReadCase{R"({"album": null, "album_name": "n"})", {.album = "n"}},
        ReadCase{R"({"album_title": "t", "album_name": "n"})", {.album = "t"}},
        ReadCase{R"({"cover": {"path": "p.jpg"}})", {.coverFile = "p.jpg"}},
        ReadCase{R"({"cover": {"id": 7, "filename": "f.jpg"}})", {.coverFile = "f.jpg"}},
        ReadCase{R"({"cover": {"file": 5, "path": null, "id": "c9"}})", {.coverFile = "c9"}},
        ReadCase{R"({"cover": {"file": "a", "path": "b"}})", {.coverFile = "a"}},
        ReadCase{R"({"cover": {"url": "u"}, "cover_file": "f"})", {}},
        ReadCase{R"({"cover": [1], "cover_file": "f"})", {}},
        ReadCase{R"({"cover": "c.jpg", "cover_file": "f.jpg"})",
                 {.coverFile = "c.jpg", .coverUrl = "c.jpg"}},
        ReadCase{R"({"coverFile": "cf", "cover": "c", "cover_url": "cu"})",
                 {.coverFile = "cf", .coverUrl = "cu"}},
        ReadCase{R"({"coverUrl": 1, "cover": "c"})", {.coverFile = "c"}},
        ReadCase{R"({"stream": "s", "stream_url": "su"})", {.streamUrl = "su"}},
        ReadCase{R"({"streamUrl": true, "stream": "s"})", {}},
        ReadCase{R"({"title": "Café – 東京 🎵", "artist": "Ørjan"})",
                 {.title = "Café – 東京 🎵", .artist = "Ørjan"}}));

struct DurationCase {
    const char* json;
    qint64 expected;
};

void PrintTo(const DurationCase& c, std::ostream* out) {
    *out << c.json;
}

class TrackDurationTest : public testing::TestWithParam<DurationCase> {};

// Millisecond keys are truncated, so 1000.7 gives 1000. Second keys are multiplied by 1000 and
// rounded: 0.0005 s is 0.5 ms and becomes 1. Rounding also protects products such as 215.4 * 1000,
// where a floating-point result just under 215400 would otherwise lose a millisecond. As with the
// other fields, a wrong kind gives the default 0 and does not move on to a later key.
TEST_P(TrackDurationTest, ConvertsByTheUnitOfTheKeyFound) {
    EXPECT_EQ(Track::fromJson(Json::parse(GetParam().json)).durationMs(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, TrackDurationTest,
    testing::Values(
        DurationCase{R"({"duration_ms": null, "duration": 183.5})", 183500},
        DurationCase{R"({"durationMs": 1000.7})", 1000},
        DurationCase{R"({"duration_ms": -1000.7})", -1000},
        DurationCase{R"({"duration_ms": "183", "duration": 5})", 0},
        DurationCase{R"({"duration_ms": 1, "durationMs": 2})", 1},
        DurationCase{R"({"duration_seconds": 215.4, "duration": 9})", 215400},
        DurationCase{R"({"duration": 2})", 2000}, DurationCase{R"({"duration": 0.0005})", 1},
        DurationCase{R"({"duration": -0.0005})", -1}, DurationCase{R"({"duration": "215"})", 0},
        DurationCase{R"({"duration": true})", 0}, DurationCase{R"({"duration": [215]})", 0},
        // Huge values clamp rather than wrap around.
        DurationCase{R"({"duration_ms": 1e300})", kMax},
        DurationCase{R"({"duration_ms": 18446744073709551615})", kMax},
        DurationCase{R"({"duration": 9223372036854775807})", kMax},
        DurationCase{R"({"duration": -9223372036854775807})", kMin},
        DurationCase{R"({"duration": 1e300})", kMax},
        DurationCase{R"({"duration": -1e300})", kMin}));

TEST(TrackTest, FavouriteFlagFollowsTheBooleanRuleOnTheFirstPresentKey) {
    struct Case {
        const char* json;
        bool expected;
    };
    // Choosing the key comes before converting its value: isFavorite 0 is present and means false,
    // so favorite true is never looked at. Only null lets the search go on.
    const Case cases[] = {
        {R"({})", false},
        {R"({"is_favorite": "ON"})", true},
        {R"({"favorite": 2})", true},
        {R"({"isFavorite": 0, "favorite": true})", false},
        {R"({"isFavorite": "yes"})", false},
        {R"({"isFavorite": null, "favorite": true})", true},
        {R"({"is_favorite": "1", "favorite": false})", true},
        {R"({"favorite": {"value": true}})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Track::fromJson(Json::parse(c.json)).isFavorite(), c.expected) << c.json;
    }
}

// The array ["id", "t1"] must not be taken for a key and its value.
TEST(TrackTest, AnythingButAnObjectReadsAsAnEmptyTrack) {
    for (const char* text : {"null", "[]", R"(["id", "t1"])", R"("t1")", "42", "true"}) {
        EXPECT_EQ(Track::fromJson(Json::parse(text)), Track()) << text;
    }
}

TEST(TrackTest, CoverFileFromJsonHandlesEveryKind) {
    EXPECT_EQ(vorelune::coverFileFromJson(nullptr), std::nullopt);
    for (const Json& value : {Json(1), Json(true), Json::array({"a"}), Json::object()}) {
        EXPECT_EQ(vorelune::coverFileFromJson(&value), std::nullopt) << value;
    }
    // The search does not descend into nested objects: file is an object, so it is skipped for
    // path, giving "p" and not "deep".
    const Json nested = Json::parse(R"({"file": {"path": "deep"}, "path": "p"})");
    EXPECT_EQ(vorelune::coverFileFromJson(&nested), QStringLiteral("p"));
}

// Every field differs from its default and from the other fields, so one that gets lost or swapped
// shows up in a comparison. Keep that true when adding a field.
Track fullTrack() {
    return Track({.id = "t1",
                  .title = "Été 東京",
                  .artist = "Ørjan",
                  .album = "Album \"quoted\"",
                  .coverFile = "c.jpg",
                  .coverUrl = "/covers/c.jpg",
                  .streamUrl = "https://example.test/s/1",
                  .durationMs = 215400,
                  .isFavorite = true});
}

// The expected order is not alphabetical, so it holds only while Json preserves insertion order,
// unlike the default nlohmann::json, which sorts its keys. Absent values are written as null and
// not left out, which keeps them apart from empty texts.
TEST(TrackTest, ToJsonWritesTheSnakeCaseFormInOrder) {
    EXPECT_EQ(
        fullTrack().toJson().dump(),
        R"({"id":"t1","title":"Été 東京","artist":"Ørjan","album":"Album \"quoted\"",)"
        R"("cover_file":"c.jpg","cover_url":"/covers/c.jpg",)"
        R"("stream_url":"https://example.test/s/1","duration_ms":215400,"is_favorite":true})");
    EXPECT_EQ(Track().toJson().dump(),
              R"({"id":"","title":"","artist":"","album":null,"cover_file":null,)"
              R"("cover_url":null,"stream_url":null,"duration_ms":0,"is_favorite":false})");
}

TEST(TrackTest, ToJsonReadsBackToAnEqualTrack) {
    // The cleared tracks work because null reads back as absent. The one with an empty coverFile
    // and no coverUrl also shows that cover_file, unlike cover, never fills in the URL on reading.
    const Track tracks[] = {
        Track(),
        fullTrack(),
        fullTrack().copyWith({.clearAlbum = true, .clearCoverFile = true}),
        fullTrack().copyWith({.coverFile = "", .clearCoverUrl = true, .clearStreamUrl = true}),
        fullTrack().copyWith({.durationMs = kMin, .isFavorite = false}),
        fullTrack().copyWith({.durationMs = kMax}),
    };
    for (const Track& track : tracks) {
        EXPECT_EQ(Track::fromJson(track.toJson()), track);
        // Going through text as well covers escaping, UTF-8 and number formatting, which the
        // in-memory round trip above skips.
        EXPECT_EQ(Track::fromJson(Json::parse(track.toJson().dump())), track);
    }
}

// An unset field in the argument means "keep", so it cannot also mean "remove". That is why each
// optional text has its own clear flag.
TEST(TrackTest, CopyWithReplacesOnlyWhatIsGiven) {
    const Track original = fullTrack();
    EXPECT_EQ(original.copyWith({}), original);

    const Track favourite = Track().copyWith({.isFavorite = true});
    EXPECT_TRUE(favourite.isFavorite());
    EXPECT_EQ(favourite, Track({.isFavorite = true}));

    const Track changed = original.copyWith({.title = "New", .streamUrl = "s2", .durationMs = 1});
    EXPECT_EQ(changed, Track({.id = "t1",
                              .title = "New",
                              .artist = "Ørjan",
                              .album = "Album \"quoted\"",
                              .coverFile = "c.jpg",
                              .coverUrl = "/covers/c.jpg",
                              .streamUrl = "s2",
                              .durationMs = 1,
                              .isFavorite = true}));
    EXPECT_EQ(original.title(), QStringLiteral("Été 東京")) << "the original is left alone";

    // A clear flag wins over a value given for the same field, so "ignored" is dropped.
    const Track cleared = original.copyWith({.album = "ignored",
                                             .clearAlbum = true,
                                             .clearCoverFile = true,
                                             .clearCoverUrl = true,
                                             .clearStreamUrl = true});
    EXPECT_EQ(cleared, Track({.id = "t1",
                              .title = "Été 東京",
                              .artist = "Ørjan",
                              .durationMs = 215400,
                              .isFavorite = true}));
}

TEST(TrackTest, EqualityAndHashCoverEveryField) {
    const Track base = fullTrack();
    // Each variant changes one field of base. Album appears three ways, since another text, an
    // absent one and an empty one must all count as different. A new field needs its own variant
    // here.
    const Track variants[] = {
        base.copyWith({.id = "t2"}),           base.copyWith({.title = "other"}),
        base.copyWith({.artist = "other"}),    base.copyWith({.album = "other"}),
        base.copyWith({.clearAlbum = true}),   base.copyWith({.album = ""}),
        base.copyWith({.coverFile = "other"}), base.copyWith({.coverUrl = "other"}),
        base.copyWith({.streamUrl = "other"}), base.copyWith({.durationMs = 215401}),
        base.copyWith({.isFavorite = false}),
    };
    QSet<Track> qset{base};
    std::unordered_set<Track> stdset{base};
    for (const Track& variant : variants) {
        EXPECT_NE(variant, base) << variant;
        // Hashes of unequal values may collide in general, so this asks for more than the
        // containers need, but it reveals a field that the hash leaves out.
        EXPECT_NE(qHash(variant), qHash(base)) << variant;
        qset.insert(variant);
        stdset.insert(variant);
    }
    // The sizes also show that the variants differ from one another: 11 variants and base make 12
    // entries.
    EXPECT_EQ(qset.size(), std::size(variants) + 1);
    EXPECT_EQ(stdset.size(), std::size(variants) + 1);

    // Equal by content, wherever the texts came from.
    const Track reread = Track::fromJson(Json::parse(base.toJson().dump()));
    EXPECT_EQ(reread, base);
    EXPECT_EQ(qHash(reread), qHash(base));
    // Equal tracks must agree under a nonzero seed too, because Qt's hash containers pass a seed
    // of their own to qHash.
    EXPECT_EQ(qHash(reread, 7), qHash(base, 7));
    EXPECT_TRUE(qset.contains(reread));
    EXPECT_EQ(stdset.count(reread), 1u);
    // Absent and empty are different values.
    EXPECT_NE(Track({.album = ""}), Track());
    EXPECT_NE(qHash(Track({.album = ""})), qHash(Track()));
}

TEST(TrackTest, TextFormListsEveryFieldWithNullForAbsentOnes) {
    EXPECT_EQ(Track({.id = "a", .title = "T", .artist = "A", .coverUrl = "/c", .durationMs = 5})
                  .toString(),
              QStringLiteral("Track(id: a, title: T, artist: A, album: null, coverFile: null, "
                             "coverUrl: /c, streamUrl: null, durationMs: 5, isFavorite: false)"));
    // Failure messages thus show the readable form and not a byte dump.
    EXPECT_EQ(testing::PrintToString(fullTrack()), fullTrack().toString().toStdString());
    QString logged;
    // The temporary QDebug has finished writing by the end of this statement, so logged can be
    // read next. QDebug adds a space after each item, hence trimmed(). It also quotes and escapes
    // a plain QString, so the operator for Track has to turn that off to match toString().
    QDebug(&logged) << fullTrack();
    EXPECT_EQ(logged.trimmed(), fullTrack().toString());
}

}  // namespace
