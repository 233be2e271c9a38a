#include "core/models/resume_info.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/models/record_format_error.h"

using namespace vorelune;

namespace {

const Json kTrack = {{"id", "tr-007"}, {"title", "Nuit claire"}, {"duration_seconds", 42}};

}  // namespace

TEST(ResumeInfoTest, ReadsPositionAndPlayingTolerantly) {
    const struct {
        const char* label;
        Json position;  // null: member left out
        Json playing;
        qint64 positionMs;
        bool wasPlaying;
    } cases[] = {
        {"integers and true", 95000, true, 95000, true},
        {"fraction dropped", 1234.9, false, 1234, false},
        {"negative fraction toward zero", -1.5, true, -1, true},
        {"absent", nullptr, nullptr, 0, false},
        {"position as text", "95000", true, 0, true},
        {"playing as text or number", 10, "true", 10, false},
        {"playing as 1", 10, 1, 10, false},
        {"huge position saturates", 1e30, true, std::numeric_limits<qint64>::max(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Json object = {{"track", kTrack}};
        if (!c.position.is_null()) {
            object["position_ms"] = c.position;
        }
        if (!c.playing.is_null()) {
            object["was_playing"] = c.playing;
        }
        const ResumeInfo info = ResumeInfo::fromJson(object);
        EXPECT_EQ(info.track(), Track::fromJson(kTrack));
        EXPECT_EQ(info.track().durationMs(), 42000);
        EXPECT_EQ(info.positionMs(), c.positionMs);
        EXPECT_EQ(info.wasPlaying(), c.wasPlaying);
    }
    // Explicit nulls read like absent members.
    const ResumeInfo nulls = ResumeInfo::fromJson(
        {{"track", kTrack}, {"position_ms", nullptr}, {"was_playing", nullptr}});
    EXPECT_EQ(nulls, ResumeInfo(Track::fromJson(kTrack), 0, false));
}

TEST(ResumeInfoTest, ARecordWithoutAnObjectTrackIsUnreadable) {
    for (const Json& object :
         {Json::object(), Json{{"track", nullptr}, {"position_ms", 5}}, Json{{"track", "tr-007"}},
          Json{{"track", Json::array({kTrack})}}, Json::array(), Json(nullptr)}) {
        try {
            ResumeInfo::fromJson(object);
            ADD_FAILURE() << "read " << object.dump();
        } catch (const RecordFormatError& error) {
            EXPECT_EQ(error.record(), "ResumeInfo");
            EXPECT_EQ(error.field(), "track");
        }
    }
    // Any object is a track, even an empty one: the track reader never fails.
    EXPECT_EQ(ResumeInfo::fromJson({{"track", Json::object()}}).track(), Track());
}

TEST(ResumeInfoTest, WritesTheThreeKeysAndReadsThemBack) {
    const ResumeInfo info(Track(Track::Fields{.id = "t", .title = "T", .durationMs = 5000}), 1500,
                          true);
    const OrderedJson written = info.toJson();
    ASSERT_EQ(written.size(), 3u);
    auto it = written.begin();
    EXPECT_EQ((it++).key(), "track");
    EXPECT_EQ((it++).key(), "position_ms");
    EXPECT_EQ(it.key(), "was_playing");
    EXPECT_EQ(written["track"], info.track().toJson());
    EXPECT_TRUE(written["position_ms"].is_number_integer());
    EXPECT_TRUE(written["was_playing"].is_boolean());
    EXPECT_EQ(ResumeInfo::fromJson(written), info);
}

TEST(ResumeInfoTest, EqualityHashAndTextForm) {
    const Track track = Track::fromJson(kTrack);
    const ResumeInfo a(track, 95000, true);
    EXPECT_EQ(a, ResumeInfo(track, 95000, true));
    EXPECT_NE(a, ResumeInfo(track, 95001, true));
    EXPECT_NE(a, ResumeInfo(track, 95000, false));
    EXPECT_NE(a, ResumeInfo(track.copyWith({.isFavorite = true}), 95000, true));
    EXPECT_EQ(qHash(a), qHash(ResumeInfo(track, 95000, true)));
    EXPECT_EQ((QSet<ResumeInfo>{a, ResumeInfo(track, 95000, true)}).size(), 1);

    EXPECT_EQ(a.toString(),
              "ResumeInfo(track: " + track.toString() + ", positionMs: 95000, wasPlaying: true)");
    // Placeholders in a title are text, not format directives.
    const Track odd = Track::fromJson({{"title", "%2 %3"}});
    EXPECT_EQ(ResumeInfo(odd, 0, false).toString(),
              "ResumeInfo(track: " + odd.toString() + ", positionMs: 0, wasPlaying: false)");
}
