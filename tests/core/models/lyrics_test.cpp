#include "core/models/lyrics.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/models/record_format_error.h"

namespace {

using vorelune::Json;
using vorelune::RecordFormatError;
using vorelune::TrackLyrics;

TEST(TrackLyricsTest, OnlyTheBooleanTrueMarksLyricsSynced) {
    struct Case {
        const char* json;
        TrackLyrics expected;
    };
    const Case cases[] = {
        {R"({})", {}},
        {R"({"lyrics": null, "synced": null})", {}},
        {R"({"lyrics": "[00:01.00]Bonjour", "synced": true})", {"[00:01.00]Bonjour", true}},
        {R"({"lyrics": "la la", "synced": "true"})", {"la la", false}},
        {R"({"lyrics": "", "synced": 1})", {"", false}},
        {R"({"synced": true})", {std::nullopt, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackLyrics::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

TEST(TrackLyricsTest, LyricsThatAreNotTextMakeTheRecordUnreadable) {
    for (const char* text : {R"({"lyrics": 1})", R"({"lyrics": ["a"]})", R"({"lyrics": {}})"}) {
        EXPECT_THROW(TrackLyrics::fromJson(Json::parse(text)), RecordFormatError) << text;
    }
}

TEST(TrackLyricsTest, ValueSemantics) {
    const TrackLyrics plain(QStringLiteral("la la"), false);
    EXPECT_NE(plain, TrackLyrics(QStringLiteral("la la"), true));
    EXPECT_NE(TrackLyrics(QString(), false), TrackLyrics());
    EXPECT_EQ(QSet<TrackLyrics>({plain, TrackLyrics(QStringLiteral("la la"), false), TrackLyrics()})
                  .size(),
              2);
    EXPECT_EQ(plain.toString(), QStringLiteral("TrackLyrics(lyrics: la la, synced: false)"));
    EXPECT_EQ(TrackLyrics().toString(), QStringLiteral("TrackLyrics(lyrics: null, synced: false)"));
}

}  // namespace
